/*
 * XORs each byte with the key byte, cycling over the key's length, and with its index's low 8
 * bits; an empty key changes nothing.
 */
#include "core/scramble.h"

namespace updrift {

void ScrambleInPlace(unsigned char* bytes, std::size_t length, std::string_view key) {
    if (key.empty()) return;
    const std::size_t key_length = key.size();
    std::size_t k = 0;
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] ^= static_cast<unsigned char>(key[k]) ^ static_cast<unsigned char>(i & 0xFF);
        if (++k == key_length) k = 0;
    }
}

}  // namespace updrift
