// Small typed reads over the registry for the platform's own use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace updrift {

// A value's text (up to its first zero unit) and type; false when it cannot be read.
bool ReadRegistryText(const RegKey& key, std::u16string_view name, std::u16string& text,
                      std::uint32_t* type = nullptr);
bool ReadRegistryText(RegRoot root, std::u16string_view path, std::u16string_view name,
                      std::u16string& text, std::uint32_t* type = nullptr);
// A 4-byte value as a number; false when missing or of another size.
bool ReadRegistryDword(RegRoot root, std::u16string_view path, std::u16string_view name,
                       std::uint32_t& number);
// Raw bytes of a value.
bool ReadRegistryBytes(const RegKey& key, std::u16string_view name,
                       std::vector<unsigned char>& bytes, std::uint32_t* type = nullptr);

}  // namespace updrift
