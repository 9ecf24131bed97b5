// The answer scrambling shared with the tracking server: byte i is xor-ed with key[i % 31] and
// with the low 8 bits of i. The operation is its own inverse.
#pragma once

#include <cstddef>
#include <string_view>

namespace updrift {

void ScrambleInPlace(unsigned char* bytes, std::size_t length, std::string_view key);

}  // namespace updrift
