// A private world for one test: its own HOME, XDG folders, Wine prefix and locale, all inside a
// fresh temporary folder that is removed afterwards. No test touches the real user's files.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace updrift::test {

class ScratchEnv {
public:
    // locale: the LC_ALL the test runs under ("C.UTF-8" unless it needs another code page).
    explicit ScratchEnv(const std::string& locale = "C.UTF-8");
    ~ScratchEnv();
    ScratchEnv(const ScratchEnv&) = delete;
    ScratchEnv& operator=(const ScratchEnv&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path Home() const { return root_ / "home"; }
    std::filesystem::path ConfigHome() const { return root_ / "config"; }
    std::filesystem::path RuntimeDir() const { return root_ / "runtime"; }
    std::filesystem::path Prefix() const { return root_ / "prefix"; }
    std::filesystem::path SettingsFile() const { return ConfigHome() / "updrift" / "settings.reg"; }
    std::filesystem::path AutostartFile() const { return ConfigHome() / "autostart" / "updrift.desktop"; }

    // Sets a variable for the life of this object (restored afterwards).
    void Set(const std::string& name, const std::string& value);
    void Unset(const std::string& name);

private:
    void Remember(const std::string& name);

    std::filesystem::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
    std::string saved_locale_;
};

// Whole file as bytes ("" when missing).
std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);
// Path of a fixture below tests/.
std::filesystem::path FixturePath(const std::string& relative);

}  // namespace updrift::test
