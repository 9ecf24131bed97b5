#include "detection/inventory.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "core/ascii_case.h"

namespace updrift {

namespace {

constexpr std::size_t kTextUnits = 256;
// Two bytes less than the buffer, so a text always ends in a zero unit; longer data fails.
constexpr std::uint32_t kTextOffer = (kTextUnits - 1) * 2;
// Subkey names longer than this do not exist in a registry the tool reads.
constexpr std::size_t kMaxKeyNameLength = 255;

// The text of a value as a zero-filled buffer of 256 units holds it, or false when it is missing
// or longer than 510 bytes. The value's type is not looked at.
bool ReadText(const RegKey& key, std::u16string_view name, std::u16string& text) {
    unsigned char buffer[kTextUnits * 2] = {};
    std::uint32_t size = kTextOffer;
    if (RegQueryValue(key, name, nullptr, buffer, &size) != kErrorSuccess)
        return false;
    text = Utf16FromBytes(buffer, sizeof buffer);
    return true;
}

enum class SystemComponent { Listed, Hidden };

// A 4-byte read into a number that starts at 0: missing counts as 0, any other failure (data
// longer than 4 bytes, no access) hides the entry, as does the number 1.
SystemComponent ReadSystemComponent(const RegKey& key) {
    unsigned char bytes[4] = {};
    std::uint32_t size = sizeof bytes;
    long result = RegQueryValue(key, u"SystemComponent", nullptr, bytes, &size);
    if (result == kErrorFileNotFound)
        return SystemComponent::Listed;
    if (result != kErrorSuccess)
        return SystemComponent::Hidden;
    std::uint32_t number = static_cast<std::uint32_t>(bytes[0]) | (std::uint32_t{bytes[1]} << 8) |
                           (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
    return number == 1 ? SystemComponent::Hidden : SystemComponent::Listed;
}

void CollectEntry(const RegKey& entry, InstalledInventory& inventory) {
    if (ReadSystemComponent(entry) == SystemComponent::Hidden)
        return;

    std::u16string text;
    // An entry with a parent key is an update of another program, not a program of its own.
    if (ReadText(entry, u"ParentKeyName", text) && !text.empty())
        return;
    if (!ReadText(entry, u"DisplayName", text) || text.empty())
        return;

    InstalledProgram& program = inventory.emplace_back();
    program.displayName = text;
    if (ReadText(entry, u"DisplayVersion", text) && !text.empty())
        program.displayVersion = text;
    if (ReadText(entry, u"Publisher", text) && !text.empty())
        program.publisher = text;
}

}  // namespace

void CollectUninstallEntries(RegRoot root, InstalledInventory& inventory, const StopFlag* stop) {
    RegKey uninstall;
    if (RegOpenKey(root, kUninstallKeyPath, uninstall) != kErrorSuccess)
        return;

    std::u16string name;
    for (std::uint32_t index = 0;; ++index) {
        if (StopRequested(stop))
            return;
        if (RegEnumKey(uninstall, index, name) != kErrorSuccess)
            break;
        if (name.size() > kMaxKeyNameLength)
            continue;
        RegKey entry;
        std::u16string path = std::u16string(kUninstallKeyPath) + u"\\" + name;
        if (RegOpenKey(root, path, entry) != kErrorSuccess)
            continue;
        CollectEntry(entry, inventory);
    }
}

std::unique_ptr<InstalledInventory> BuildInstalledInventory(const StopFlag* stop) {
    try {
        auto inventory = std::make_unique<InstalledInventory>();
        CollectUninstallEntries(RegRoot::CurrentUser, *inventory, stop);
        CollectUninstallEntries(RegRoot::LocalMachine, *inventory, stop);
        std::stable_sort(inventory->begin(), inventory->end(),
                         [](const InstalledProgram& a, const InstalledProgram& b) {
                             return CompareAsciiNoCase(a.displayName.View(), b.displayName.View()) <
                                    0;
                         });
        return inventory;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void FreeInstalledInventory(std::unique_ptr<InstalledInventory>& inventory) {
    inventory.reset();
}

void FreeInstalledInventory(std::shared_ptr<InstalledInventory>& inventory) {
    inventory.reset();
}

}  // namespace updrift
