// The icons a detected program is shown with: the icon of its file as the shell would give it,
// or the program's own default icon.
#pragma once

#include <string_view>

#include "core/icon_image.h"

namespace updrift {

// Icon resource of this program shown for a detected program that has no icon of its own.
inline constexpr int IDI_PROGRAM_DEFAULT = 150;

// The icon of the file at a Windows path: for a PE file the first image of its first icon
// group; none for anything else, a path that does not exist (such as "app.exe,0") included.
IconHandle GetShellIcon(std::u16string_view windowsPath);

// A new handle to IDI_PROGRAM_DEFAULT each time, never a shared one.
IconHandle LoadProgramDefaultIcon();

}  // namespace updrift
