/*
 * Maps Windows drive paths onto the Linux folders of the Wine prefix and lists folders by
 * wildcard. MapWindowsPath drops an optional "\\?\" prefix and starts at the drive's dosdevices
 * entry. It resolves "." and ".." in the text, then looks each component up with FindComponent,
 * which tries the exact disk spelling before a case-insensitive scan of the folder.
 * DiskNameToWindows and WindowsNameToDisk carry names between the two sides, moving reserved
 * characters into and out of the U+F000 range. ListDirectoryMatches maps the pattern's folder the
 * same way and filters its entries with MatchesWildcard, which is built on MatchFrom.
 */
#include "platform/windows_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "core/ascii_case.h"
#include "core/text.h"
#include "platform/wine_prefix.h"

namespace updrift {

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

// Characters a Windows name cannot hold appear in Linux names; Wine shows them as U+F000 plus
// the character. Without this a folder named "*" would be listed as a wildcard and a name
// holding "\\" would split in two.
constexpr char kReservedInNames[] = "\"*:<>?\\|";
constexpr char16_t kReservedBase = 0xF000;

// Only the ASCII characters in kReservedInNames move, e.g. '*' (0x2A) becomes U+F02A; other
// characters pass through.
std::u16string DiskNameToWindows(const char* diskName) {
    std::u16string name = Utf8ToUtf16(diskName);
    for (char16_t& c : name) {
        if (c < 0x80 && c != 0 && std::strchr(kReservedInNames, static_cast<char>(c))) {
            c = static_cast<char16_t>(kReservedBase + c);
        }
    }
    return name;
}

std::string WindowsNameToDisk(std::u16string_view name) {
    std::u16string disk(name);
    for (char16_t& c : disk) {
        // Inverse of DiskNameToWindows: only U+F000 plus a reserved character goes back, so other
        // characters in that range stay as they are.
        if (c > kReservedBase && c < kReservedBase + 0x80 &&
            std::strchr(kReservedInNames, static_cast<char>(c - kReservedBase))) {
            c = static_cast<char16_t>(c - kReservedBase);
        }
    }
    return Utf16ToUtf8(disk);
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool IsDirectory(const fs::path& path) {
    struct stat info {};
    // stat follows links, so a link to a folder counts as a folder; Exists uses lstat, so a
    // dangling link still exists.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const fs::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// The entry of `folder` that `component` names: the exact spelling when it exists, else the
// first entry in listing order that equals it ignoring ASCII case.
std::optional<fs::path> FindComponent(const fs::path& folder, std::u16string_view component) {
    const std::string exact = WindowsNameToDisk(component);
    // A zero byte would cut the C string short at the file system, so such a name is refused.
    if (exact.find('\0') != std::string::npos)
        return std::nullopt;
    if (Exists(folder / exact))
        return folder / exact;
    DirHandle dir(opendir(folder.c_str()));
    if (!dir)
        return std::nullopt;
    while (const dirent* entry = readdir(dir.get())) {
        // Comparing in the Windows form lets a disk name with a reserved character match the
        // U+F000 spelling the caller gave.
        if (EqualsAsciiNoCase(DiskNameToWindows(entry->d_name), component)) {
            return folder / entry->d_name;
        }
    }
    return std::nullopt;
}

bool MatchFrom(std::u16string_view pattern, std::u16string_view name) {
    // Greedy scan that returns to the last star on a mismatch: linear in practice, never
    // exponential.
    std::size_t p = 0, n = 0;
    std::size_t starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        // A star records its place and the name position it reached; at first it matches nothing.
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == u'?' || AsciiToLower(pattern[p]) == AsciiToLower(name[n]))) {
            ++p, ++n;
        } else if (starP != std::u16string_view::npos) {
            // After a star, a mismatch lets the star take one more name character and retries:
            // "a*c" on "abbc" fails at n=1 and n=2, then matches c at n=3.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    // Trailing stars match an empty rest, so "abc*" matches "abc".
    return p == pattern.size();
}

}  // namespace

bool MatchesWildcard(std::u16string_view pattern, std::u16string_view name) {
    if (MatchFrom(pattern, name))
        return true;
    // "name.*" also stands for "name" without an extension.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*") {
        // "readme.*" fails on "readme" in the first try, but its stem "readme" then matches.
        return MatchFrom(pattern.substr(0, pattern.size() - 2), name);
    }
    return false;
}

std::optional<fs::path> MapWindowsPath(std::u16string_view windowsPath) {
    std::u16string_view path = windowsPath;
    if (path.size() >= 4 && path.substr(0, 4) == u"\\\\?\\")
        path.remove_prefix(4);
    // After the prefix only an absolute drive path passes; UNC and other forms give none.
    if (path.size() < 2 || path[1] != u':')
        return std::nullopt;
    const char16_t letter = AsciiToLower(path[0]);
    if (letter < u'a' || letter > u'z')
        return std::nullopt;
    path.remove_prefix(2);
    if (!path.empty() && !IsSeparator(path.front()))
        return std::nullopt;  // "C:dir" is relative

    // The letter is lowercased, so "C:" and "c:" both use dosdevices/c:.
    fs::path current = WinePrefixDir() / "dosdevices" / (std::string(1, char(letter)) + ":");
    if (!IsDirectory(current))
        return std::nullopt;

    std::vector<std::u16string_view> components;
    std::size_t start = 0;
    // start <= size lets a trailing empty component pass once; empty and "." components are
    // dropped, and ".." pops but never above the drive root.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        std::u16string_view component = path.substr(start, end - start);
        if (component == u"..") {
            if (!components.empty())
                components.pop_back();
        } else if (!component.empty() && component != u".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    for (std::u16string_view component : components) {
        // No Windows name holds these; a wildcard in particular must not reach the disk.
        if (component.find_first_of(u"\"*:<>?|") != std::u16string_view::npos) {
            // Checked before any disk access, so no such name is looked up.
            return std::nullopt;
        }
        auto next = FindComponent(current, component);
        if (!next)
            return std::nullopt;
        current = std::move(*next);
    }
    if (!Exists(current))
        return std::nullopt;
    return current;
}

bool ListDirectoryMatches(std::u16string_view windowsPattern, std::vector<DirectoryMatch>& out,
                          const StopFlag* stop) {
    out.clear();
    std::size_t separator = windowsPattern.size();
    while (separator > 0 && !IsSeparator(windowsPattern[separator - 1])) --separator;
    // The last separator splits folder from pattern; none, or one at the very end as in "C:\dir\",
    // gives false.
    if (separator == 0 || separator == windowsPattern.size())
        return false;
    const std::u16string_view name = windowsPattern.substr(separator);
    auto folder = MapWindowsPath(windowsPattern.substr(0, separator));
    if (!folder || !IsDirectory(*folder))
        return false;

    DirHandle dir(opendir(folder->c_str()));
    if (!dir)
        return false;
    // The listing's own descriptor lets fstatat resolve entry names relative to the folder without
    // joining paths.
    const int dirFd = dirfd(dir.get());
    while (const dirent* entry = readdir(dir.get())) {
        if (StopRequested(stop)) {
            // Emptied so a stopped listing never hands back part of its result.
            out.clear();
            return false;
        }
        std::u16string entryName = DiskNameToWindows(entry->d_name);
        if (!MatchesWildcard(name, entryName))
            continue;
        bool isDirectory = entry->d_type == DT_DIR;
        // DT_UNKNOWN comes from file systems that do not fill d_type; fstatat with flags 0 follows
        // links.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // A link counts as what it points to, as Wine shows it.
            struct stat info {};
            isDirectory = fstatat(dirFd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        out.push_back({std::move(entryName), isDirectory});
    }
    // A folder with no matching entry also gives false.
    return !out.empty();
}

}  // namespace updrift
