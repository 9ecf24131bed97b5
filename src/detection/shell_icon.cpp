/*
 * Maps a Windows path to a host file and reads that file's first icon, or builds a new default
 * icon record naming IDI_PROGRAM_DEFAULT.
 */
#include "detection/shell_icon.h"

#include <sys/stat.h>

#include <memory>

#include "platform/icon_resource.h"
#include "platform/windows_paths.h"

namespace updrift {

IconHandle GetShellIcon(std::u16string_view windowsPath) {
    auto file = MapWindowsPath(windowsPath);
    if (!file)
        return nullptr;
    return ReadFirstIconOfFile(*file);
}

IconHandle LoadProgramDefaultIcon() {
    auto icon = std::make_shared<IconImage>();
    icon->resourceId = IDI_PROGRAM_DEFAULT;
    return icon;
}

}  // namespace updrift
