// Version resources (VS_VERSIONINFO) of PE files and lookups in them by sub-block path:
// "\" for the fixed file info, "\VarFileInfo\Translation" for the language table and
// "\StringFileInfo\llllcccc\Name" for a string. Names compare without regard to ASCII case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace updrift {

// The version resource of a PE file (a VS_VERSIONINFO block); none when the file has none or
// cannot be read.
std::optional<std::vector<uint8_t>> ReadFileVersionResource(const std::filesystem::path& file);
std::optional<std::vector<uint8_t>> ReadVersionResourceFromBytes(std::span<const uint8_t> image);

struct VersionValue {
    std::span<const uint8_t> bytes;  // the value as stored, within the resource
    bool isText = false;             // the block's type says text
    // From the value to the end of its block. Some writers count a text's length in bytes or
    // leave the type at binary, so a text is read up to its zero unit within this span.
    std::span<const uint8_t> toBlockEnd;
};

// The value of the block at subBlock; none when a block on the way is missing.
std::optional<VersionValue> QueryVersionValue(std::span<const uint8_t> resource,
                                              std::u16string_view subBlock);

struct FixedFileInfo {
    uint32_t signature = 0;
    uint32_t structVersion = 0;
    uint32_t fileVersionMS = 0;
    uint32_t fileVersionLS = 0;
    uint32_t productVersionMS = 0;
    uint32_t productVersionLS = 0;
};
std::optional<FixedFileInfo> QueryFixedFileInfo(std::span<const uint8_t> resource);

// (language, code page) pairs of "\VarFileInfo\Translation".
std::optional<std::vector<std::pair<uint16_t, uint16_t>>> QueryTranslations(
    std::span<const uint8_t> resource);

// A string value, up to its first zero unit (empty when the stored length is zero).
std::optional<std::u16string> QueryVersionString(std::span<const uint8_t> resource,
                                                 std::u16string_view subBlock);

}  // namespace updrift
