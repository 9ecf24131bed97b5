// A stand-in program for browsers, openers and wine: a script in a scratch folder that writes
// the arguments it was started with (NUL-separated) to a file of its own per start. The launcher
// under test never uses a shell; only this recorder is one.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_env.h"

namespace updrift::test {

class LaunchRecorder {
public:
    // Creates `folder` and the script `folder/<scriptName>`.
    explicit LaunchRecorder(const std::filesystem::path& folder,
                            const std::string& scriptName = "record")
        : folder_(folder), script_(folder / scriptName), records_(folder / "records") {
        std::filesystem::create_directories(records_);
        WriteFileBytes(script_,
                       "#!/bin/sh\n"
                       "f=$(mktemp '" +
                           records_.string() +
                           "/start.XXXXXX') || exit 1\n"
                           "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$f\"; done\n"
                           "mv \"$f\" \"$f.args\"\n");
        ::chmod(script_.c_str(), 0755);
    }

    const std::filesystem::path& Script() const { return script_; }

    // The argument lists of the starts recorded so far (order of starts not kept).
    std::vector<std::vector<std::string>> Records() const {
        std::vector<std::vector<std::string>> records;
        for (const auto& entry : std::filesystem::directory_iterator(records_)) {
            if (entry.path().extension() != ".args")
                continue;
            const std::string bytes = ReadFileBytes(entry.path());
            std::vector<std::string> arguments;
            std::size_t start = 0;
            while (start < bytes.size()) {
                const std::size_t end = bytes.find('\0', start);
                arguments.push_back(bytes.substr(start, end - start));
                start = end + 1;
            }
            records.push_back(std::move(arguments));
        }
        return records;
    }

    // Waits until `count` starts have been recorded (a start is asynchronous), then returns them.
    // Gives up after a generous while so that a broken launcher fails instead of hanging.
    std::vector<std::vector<std::string>> WaitForRecords(std::size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto records = Records();
        while (records.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            records = Records();
        }
        return records;
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path script_;
    std::filesystem::path records_;
};

}  // namespace updrift::test
