// Where the Wine prefix lives and what kind it is.
#pragma once

#include <filesystem>

namespace updrift {

// $WINEPREFIX when set and not empty, else ~/.wine. Read from the environment at every call.
std::filesystem::path WinePrefixDir();

// Whether the prefix is a 64-bit one: system.reg says "#arch=win64" in its header. A prefix made
// by an older Wine that wrote no "#arch" line counts as 64-bit when it has a syswow64 folder.
// A missing prefix is not 64-bit.
bool PrefixIs64Bit();

}  // namespace updrift
