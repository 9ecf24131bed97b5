// A small Wine prefix for detector tests: drive C, a machine and a user hive written in Wine's
// text format, and PE files built from the resource scripts of tests/platform/fixtures/pe.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/pe_fixture.h"
#include "support/scratch_env.h"

namespace updrift::test {

class DetectionPrefix {
public:
    explicit DetectionPrefix(ScratchEnv& env) : env_(env) {
        namespace fs = std::filesystem;
        fs::create_directories(env.Prefix() / "dosdevices");
        fs::create_directories(DriveC() / "Program Files");
        fs::create_directories(DriveC() / "windows" / "system32");
        fs::create_symlink("../drive_c", env.Prefix() / "dosdevices" / "c:");
    }

    std::filesystem::path DriveC() const { return env_.Prefix() / "drive_c"; }
    std::filesystem::path ProgramFiles() const { return DriveC() / "Program Files"; }

    // Hive bodies: "[Key\\\\Path] 0" sections with their values, as Wine writes them.
    void WriteMachineHive(const std::string& body) {
        WriteFileBytes(env_.Prefix() / "system.reg",
                       "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
                       "#arch=win64\n\n" +
                           body);
    }
    void WriteUserHive(const std::string& body) {
        WriteFileBytes(env_.Prefix() / "user.reg",
                       "WINE REGISTRY Version 2\n;; All keys relative to "
                       "\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n" +
                           body);
    }

    // A PE file built from fixtures/pe/<script>.rc, placed at `where` (made as needed).
    void PlacePe(const std::string& script, const std::filesystem::path& where) {
        const auto built = BuildFixturePe(script, true, env_.Root() / "pe-build");
        ASSERT_FALSE(built.empty());
        std::filesystem::create_directories(where.parent_path());
        std::filesystem::copy_file(built, where, std::filesystem::copy_options::overwrite_existing);
    }

    // The folder's entries in the order the file system lists them, without "." and "..".
    static std::vector<std::string> DiskOrder(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        DIR* dir = opendir(folder.c_str());
        if (!dir)
            return names;
        while (const dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
        return names;
    }

private:
    ScratchEnv& env_;
};

}  // namespace updrift::test
