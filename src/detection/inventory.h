// The installed-programs inventory: the uninstall lists of the current user and of the machine,
// as the prefix's registry holds them, for the scan report and the results dialog.
#pragma once

#include <memory>
#include <vector>

#include "core/stop_flag.h"
#include "core/text.h"
#include "platform/registry.h"

namespace updrift {

struct InstalledProgram {
    FixedText<256> displayName;
    FixedText<256> publisher;
    FixedText<256> displayVersion;
};

// In report order: sorted by display name, ASCII letters folded, equal names in the order they
// were collected (the current user's before the machine's). Entries are never merged.
using InstalledInventory = std::vector<InstalledProgram>;

inline constexpr char16_t kUninstallKeyPath[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Reads both uninstall lists into a new inventory, possibly empty. Null only when memory runs
// out. A stop request ends the collection early; the caller then discards the partial list.
std::unique_ptr<InstalledInventory> BuildInstalledInventory(const StopFlag* stop = nullptr);

// Appends the qualifying entries of one root's uninstall list, in enumeration order.
void CollectUninstallEntries(RegRoot root, InstalledInventory& inventory,
                             const StopFlag* stop = nullptr);

// Lets go of an inventory; the records go with the last owner.
void FreeInstalledInventory(std::unique_ptr<InstalledInventory>& inventory);
void FreeInstalledInventory(std::shared_ptr<InstalledInventory>& inventory);

}  // namespace updrift
