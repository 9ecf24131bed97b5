// libFuzzer target for the PE reader: any bytes as a PE image (version resource, its lookups,
// the first icon), as a version resource on its own, and as an icon entry.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "platform/icon_resource.h"
#include "platform/pe_file.h"
#include "platform/version_resource.h"

namespace {

void QueryEverything(std::span<const uint8_t> resource) {
    (void)updrift::QueryFixedFileInfo(resource);
    auto pairs = updrift::QueryTranslations(resource);
    if (!pairs)
        pairs.emplace({std::pair<uint16_t, uint16_t>{0x0409, 0x04E4}});
    std::size_t tried = 0;
    for (const auto& [language, codePage] : *pairs) {
        if (++tried > 8)
            break;
        static const char16_t kHex[] = u"0123456789abcdef";
        std::u16string path = u"\\StringFileInfo\\";
        for (int shift = 12; shift >= 0; shift -= 4) path.push_back(kHex[(language >> shift) & 15]);
        for (int shift = 12; shift >= 0; shift -= 4) path.push_back(kHex[(codePage >> shift) & 15]);
        (void)updrift::QueryVersionString(resource, path + u"\\ProductName");
        (void)updrift::QueryVersionString(resource, path + u"\\CompanyName");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::span<const uint8_t> bytes(data, size);
    updrift::PeFile pe;
    if (pe.OpenBytes(bytes)) {
        if (auto resource = updrift::ReadVersionResourceFromBytes(bytes))
            QueryEverything(*resource);
        for (int preferred : {16, 32, 48}) (void)updrift::ReadFirstIcon(pe, preferred);
    }
    QueryEverything(bytes);
    (void)updrift::DecodeIconEntry(bytes);
    return 0;
}
