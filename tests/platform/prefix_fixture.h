// A scratch world whose Wine prefix holds the trimmed hives that a real wineboot wrote.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/hive_cache.h"
#include "platform/registry.h"
#include "support/scratch_env.h"

namespace updrift::test {

inline void InstallWineFixtures(const ScratchEnv& env) {
    std::filesystem::copy_file(FixturePath("platform/fixtures/wine_system.reg"),
                               env.Prefix() / "system.reg");
    std::filesystem::copy_file(FixturePath("platform/fixtures/wine_user.reg"),
                               env.Prefix() / "user.reg");
}

inline std::vector<unsigned char> Utf16Bytes(std::u16string_view text, bool withNull = true) {
    std::vector<unsigned char> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<unsigned char>(c & 0xFF));
        bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
    if (withNull)
        bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

// The value as the registry answers it; type 0xFFFFFFFF and no bytes when the query fails.
struct QueriedValue {
    long result = 0;
    std::uint32_t type = 0xFFFFFFFF;
    std::vector<unsigned char> data;
};

inline QueriedValue Query(RegRoot root, std::u16string_view path, std::u16string_view name) {
    QueriedValue out;
    RegKey key;
    out.result = RegOpenKey(root, path, key);
    if (out.result != kErrorSuccess)
        return out;
    // A value that grows between the two calls answers 234 to the second: ask again.
    do {
        std::uint32_t size = 0;
        out.result = RegQueryValue(key, name, &out.type, nullptr, &size);
        if (out.result != kErrorSuccess)
            return out;
        out.data.resize(size);
        out.result = RegQueryValue(key, name, &out.type, out.data.data(), &size);
        out.data.resize(size);
    } while (out.result == kErrorMoreData);
    return out;
}

inline std::vector<std::u16string> Subkeys(RegRoot root, std::u16string_view path) {
    std::vector<std::u16string> names;
    RegKey key;
    if (RegOpenKey(root, path, key) != kErrorSuccess)
        return names;
    std::u16string name;
    for (std::uint32_t i = 0; RegEnumKey(key, i, name) == kErrorSuccess; ++i) names.push_back(name);
    return names;
}

}  // namespace updrift::test
