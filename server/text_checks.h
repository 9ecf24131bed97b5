// Checks and clean-up for texts that arrive from outside (reports, catalog files) before they
// are stored, compared or shown.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace updrift::server {

bool IsValidUtf8(std::string_view text);
// Valid UTF-8 without control characters.
bool IsPrintableText(std::string_view text);
// Printable, not empty, no white space at either end and no two blanks in a row: a text that an
// XML reader which condenses white space hands on unchanged.
bool IsCondensedText(std::string_view text);

// Invalid UTF-8 becomes U+FFFD, control characters become blanks, and the text is cut to at most
// max_bytes without splitting a character.
std::string CleanText(std::string_view text, std::size_t max_bytes);

}  // namespace updrift::server
