/*
 * Typed reads over RegQueryValue. ReadRegistryBytes asks for the size, then reads; the text and
 * number readers build on it and open the key first when given a root and path. Any error code
 * from the registry turns into false.
 */
#include "platform/registry_read.h"

#include "core/text.h"

namespace updrift {

bool ReadRegistryBytes(const RegKey& key, std::u16string_view name,
                       std::vector<unsigned char>& bytes, std::uint32_t* type) {
    std::uint32_t size = 0;
    // The value may grow between asking for its size and reading it: ask again then.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (RegQueryValue(key, name, type, nullptr, &size) != kErrorSuccess)
            return false;
        // `size` now holds the value's size. The second query may report a different one.
        bytes.assign(size, 0);
        long result = RegQueryValue(key, name, type, bytes.data(), &size);
        if (result == kErrorSuccess) {
            // Shrinks the buffer when the value got smaller between the two queries.
            bytes.resize(size);
            return true;
        }
        if (result != kErrorMoreData)
            return false;
    }
    // Four rounds in which the value kept growing: give up.
    return false;
}

bool ReadRegistryText(const RegKey& key, std::u16string_view name, std::u16string& text,
                      std::uint32_t* type) {
    std::vector<unsigned char> bytes;
    if (!ReadRegistryBytes(key, name, bytes, type))
        return false;
    text = Utf16FromBytes(bytes.data(), bytes.size());
    return true;
}

bool ReadRegistryText(RegRoot root, std::u16string_view path, std::u16string_view name,
                      std::u16string& text, std::uint32_t* type) {
    RegKey key;
    if (RegOpenKey(root, path, key) != kErrorSuccess)
        return false;
    return ReadRegistryText(key, name, text, type);
}

bool ReadRegistryDword(RegRoot root, std::u16string_view path, std::u16string_view name,
                       std::uint32_t& number) {
    RegKey key;
    if (RegOpenKey(root, path, key) != kErrorSuccess)
        return false;
    std::vector<unsigned char> bytes;
    std::uint32_t type = 0;
    // The value's type is not checked; any 4-byte value is read.
    if (!ReadRegistryBytes(key, name, bytes, &type) || bytes.size() != 4)
        return false;
    // Little-endian: bytes 01 02 00 00 give 513. bytes[3] is widened first, so shifting 0xFF by 24
    // stays in range of the unsigned type rather than overflowing int.
    number = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
             (static_cast<std::uint32_t>(bytes[3]) << 24);
    return true;
}

}  // namespace updrift
