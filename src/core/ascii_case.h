// Case folding of the ASCII letters only: "A"-"Z" <-> "a"-"z". Every other character, including
// letters outside that range, is left as it is, so comparisons are stable across locales.
#pragma once

#include <string>
#include <string_view>

namespace updrift {

constexpr char16_t AsciiToLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + 32 : c; }
constexpr char16_t AsciiToUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? c - 32 : c; }
constexpr char AsciiToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::u16string AsciiLowered(std::u16string_view text);
std::u16string AsciiUppered(std::u16string_view text);
std::string AsciiLowered(std::string_view text);

// Unit-by-unit comparison after lowering "A"-"Z"; <0, 0, >0 like strcmp.
int CompareAsciiNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsAsciiNoCase(std::string_view a, std::string_view b);
// Position of the first occurrence of needle in haystack ignoring ASCII case, or npos.
std::size_t FindAsciiNoCase(std::u16string_view haystack, std::u16string_view needle);
bool StartsWithAsciiNoCase(std::u16string_view text, std::u16string_view prefix);

}  // namespace updrift
