// Windows paths of the Wine prefix on the Linux file system. A drive letter maps through
// <prefix>/dosdevices/<letter>: (c: -> ../drive_c, z: -> /); each further component is matched
// without regard to ASCII case, the disk's own spelling found when the exact one does not exist.
// Both "\" and "/" separate components. Characters that Windows names cannot hold (such as "*"
// or "\") show in names as U+F000 plus the character, as Wine shows them. 8.3 short names are
// not emulated.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/stop_flag.h"

namespace updrift {

// The Linux path of an existing file or folder, or none. Accepts "X:\..." (also with a "\\?\"
// in front); "." and ".." components are resolved in the text, never above the drive's root.
std::optional<std::filesystem::path> MapWindowsPath(std::u16string_view windowsPath);

struct DirectoryMatch {
    std::u16string name;  // as the disk spells it
    bool isDirectory = false;
};

// Like a directory listing by pattern: the entries of the pattern's folder whose names match its
// last component, in the order the file system lists them, "." and ".." included when they
// match. "*" matches any run of characters, "?" one; letters match without regard to ASCII case,
// and a trailing ".*" also matches a name without an extension (so "*.*" matches every name).
// False when the listing cannot start: the folder is missing, the pattern ends in a separator,
// nothing matches, or the stop flag was raised.
bool ListDirectoryMatches(std::u16string_view windowsPattern, std::vector<DirectoryMatch>& out,
                          const StopFlag* stop = nullptr);

// Whether a name matches a single-component pattern as above.
bool MatchesWildcard(std::u16string_view pattern, std::u16string_view name);

}  // namespace updrift
