/*
 * Reads a file's version resource into texts. The fixed file version becomes four dotted numbers,
 * and the product and company names come from the translations, tried in order until one has a
 * non-empty ProductName. Any failure leaves the matching fields empty.
 */
#include "detection/version_info.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "core/text.h"
#include "platform/version_resource.h"
#include "platform/windows_paths.h"

namespace updrift {

namespace {

constexpr std::size_t kNameUnits = 255;  // buffers of 256 with the terminator

std::u16string Cut(std::u16string text) {
    if (text.size() > kNameUnits)
        text.resize(kNameUnits);
    return text;
}

// For example, language 0x0409 with code page 0x04E4 gives "StringFileInfo\040904e4\ProductName",
// in lower-case hex.
std::u16string StringPath(uint16_t language, uint16_t codePage, const char* name) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "StringFileInfo\\%04x%04x\\%s", unsigned{language},
                  unsigned{codePage}, name);
    return Utf8ToUtf16(buffer);
}

}  // namespace

VersionInfoTexts ReadVersionInfo(std::u16string_view windowsPath) {
    VersionInfoTexts texts;
    auto file = MapWindowsPath(windowsPath);
    if (!file)
        return texts;
    auto resource = ReadFileVersionResource(*file);
    if (!resource)
        return texts;

    if (auto fixed = QueryFixedFileInfo(*resource)) {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", fixed->fileVersionMS >> 16,
                      fixed->fileVersionMS & 0xFFFF, fixed->fileVersionLS >> 16,
                      fixed->fileVersionLS & 0xFFFF);
        texts.fileVersion = Utf8ToUtf16(buffer);
    }

    auto translations = QueryTranslations(*resource);
    // Without a translation table, the single pair 0x0409/0x04E4 is tried.
    if (!translations)
        translations.emplace({std::pair<uint16_t, uint16_t>{0x0409, 0x04E4}});
    for (const auto& [language, codePage] : *translations) {
        if (auto product =
                QueryVersionString(*resource, StringPath(language, codePage, "ProductName"))) {
            texts.productName = Cut(std::move(*product));
        }
        if (auto company =
                QueryVersionString(*resource, StringPath(language, codePage, "CompanyName"))) {
            texts.companyName = Cut(std::move(*company));
        }
        // A company name found in a later translation replaces an earlier one. The loop stops only
        // once a product name is found, so the company text comes from the last translation that
        // had one.
        if (!texts.productName.empty())
            break;
    }
    return texts;
}

}  // namespace updrift
