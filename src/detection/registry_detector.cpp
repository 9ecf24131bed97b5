#include "detection/registry_detector.h"

#include <array>
#include <optional>

#include "core/ascii_case.h"
#include "core/code_page.h"
#include "core/text.h"
#include "detection/shell_icon.h"
#include "platform/registry.h"

namespace updrift {

namespace {

constexpr std::size_t kSubkeyUnits = 1024;
constexpr std::size_t kDataUnits = 1024;
// Two bytes less than the buffer, so the text always ends in a zero unit.
constexpr std::uint32_t kBytesOffered = kDataUnits * 2 - 2;

// The value's bytes as text, whatever its type; none when it cannot be read whole.
std::optional<std::u16string> ReadValueText(RegRoot root, std::u16string_view subkey,
                                            std::u16string_view valueName) {
    RegKey key;
    if (RegOpenKey(root, subkey, key) != kErrorSuccess)
        return std::nullopt;
    std::array<unsigned char, kDataUnits * 2> buffer{};
    std::uint32_t type = 0;
    std::uint32_t size = kBytesOffered;
    if (RegQueryValue(key, valueName, &type, buffer.data(), &size) != kErrorSuccess) {
        return std::nullopt;
    }
    return Utf16FromBytes(buffer.data(), buffer.size());
}

}  // namespace

int DetectByRegistry(std::string_view publisher, std::string_view keyPath, ProgramStore& store,
                     std::string_view productName, std::string_view valueName) {
    const std::u16string publisherText = FromLocaleCodePage(publisher);
    const std::u16string keyPathText = FromLocaleCodePage(keyPath);
    const std::u16string productText = FromLocaleCodePage(productName);
    const std::u16string valueText = FromLocaleCodePage(valueName);

    const std::size_t backslash = keyPathText.find(u'\\');
    if (backslash == std::u16string::npos)
        return 0;
    const std::u16string_view subkey = std::u16string_view(keyPathText).substr(backslash + 1);
    // A subkey that does not fit its buffer would name a different key once cut.
    if (subkey.size() >= kSubkeyUnits)
        return 0;
    const RegRoot root = FindAsciiNoCase(keyPathText, u"HKEY_CURRENT_USER") != std::u16string::npos
                             ? RegRoot::CurrentUser
                             : RegRoot::LocalMachine;

    const auto version = ReadValueText(root, subkey, valueText);
    if (!version)
        return 0;
    const std::u16string displayIcon = ReadValueText(root, subkey, u"DisplayIcon").value_or(u"");

    IconHandle icon;
    if (!displayIcon.empty())
        icon = GetShellIcon(displayIcon);
    if (!icon)
        icon = LoadProgramDefaultIcon();
    PutDetected(store, KIND_REG, productText, publisherText, *version, std::move(icon));
    return 1;
}

}  // namespace updrift
