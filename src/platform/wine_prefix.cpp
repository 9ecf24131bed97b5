/*
 * Finds the Wine prefix from the environment and the password database, and tells a 64-bit prefix
 * by the #arch line in the header of its system.reg, falling back to a syswow64 folder check.
 */
#include "platform/wine_prefix.h"

#include <pwd.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <string>

namespace updrift {

namespace fs = std::filesystem;

namespace {

constexpr int kHeaderLinesToRead = 16;  // "#arch" sits in the first few lines

}  // namespace

fs::path WinePrefixDir() {
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix)
        return prefix;
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".wine";
    // Without HOME the home folder comes from the password entry; the last resort is /.wine.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
        return fs::path(entry->pw_dir) / ".wine";
    }
    return "/.wine";
}

bool PrefixIs64Bit() {
    const fs::path prefix = WinePrefixDir();
    std::ifstream in(prefix / "system.reg");
    if (!in)
        return false;
    std::string line;
    for (int i = 0; i < kHeaderLinesToRead && std::getline(in, line); ++i) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The header ends at the first key section, so an #arch line after it is not read.
        if (line.starts_with('['))
            break;
        if (line == "#arch=win64")
            return true;
        if (line.starts_with("#arch="))
            return false;
    }
    std::error_code ec;
    return fs::is_directory(prefix / "drive_c" / "windows" / "syswow64", ec);
}

}  // namespace updrift
