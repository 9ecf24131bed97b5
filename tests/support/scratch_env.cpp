/*
 * Gives each test its own temporary root with home, config, runtime and Wine-prefix folders, and
 * points HOME, the XDG variables and WINEPREFIX at them, clears UPDRIFT_SERVER_URL and switches
 * the locale. Set and Unset both go through Remember, which keeps the value a variable had before
 * its first change. The destructor puts back those values and the old locale, then deletes the
 * root. The file helpers read and write raw bytes.
 */
#include "support/scratch_env.h"

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace updrift::test {

namespace fs = std::filesystem;

ScratchEnv::ScratchEnv(const std::string& locale) {
    std::string pattern = (fs::temp_directory_path() / "updrift-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX inside the string's own buffer, so `pattern` becomes
    // the created folder; a failure throws before any variable is touched.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    for (const auto& dir : {Home(), ConfigHome(), RuntimeDir(), Prefix()}) fs::create_directories(dir);
    // Mode 0700 with nothing else, the mode the XDG spec asks of a runtime folder.
    fs::permissions(RuntimeDir(), fs::perms::owner_all, fs::perm_options::replace);
    Set("HOME", Home().string());
    Set("XDG_CONFIG_HOME", ConfigHome().string());
    Set("XDG_RUNTIME_DIR", RuntimeDir().string());
    Set("WINEPREFIX", Prefix().string());
    Unset("UPDRIFT_SERVER_URL");
    const char* current = std::setlocale(LC_ALL, nullptr);
    // A null query result falls back to "C", so the destructor always has a locale to restore.
    saved_locale_ = current ? current : "C";
    Set("LC_ALL", locale);
    // Setting LC_ALL in the environment alone does not change this process's locale; setlocale
    // applies it now.
    std::setlocale(LC_ALL, locale.c_str());
}

ScratchEnv::~ScratchEnv() {
    // Each name appears once, holding its value from before the first change, so a variable set
    // twice still returns to its value from before the test.
    for (const auto& [name, value] : saved_) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    std::setlocale(LC_ALL, saved_locale_.c_str());
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(root_, ec);
}

void ScratchEnv::Remember(const std::string& name) {
    // Only the first call per name records anything; a later call would otherwise store the test's
    // own value.
    if (saved_.count(name)) return;
    const char* old = std::getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
}

void ScratchEnv::Set(const std::string& name, const std::string& value) {
    Remember(name);
    setenv(name.c_str(), value.c_str(), 1);
}

void ScratchEnv::Unset(const std::string& name) {
    Remember(name);
    unsetenv(name.c_str());
}

std::string ReadFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives "", the same as an empty file.
    if (!in) return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFileBytes(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path FixturePath(const std::string& relative) {
    return fs::path(UPDRIFT_TEST_SOURCE_DIR) / relative;
}

}  // namespace updrift::test
