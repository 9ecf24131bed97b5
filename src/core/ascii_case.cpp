/*
 * Implements the ASCII-only case helpers declared in the header. Each one folds only "A"-"Z" and
 * works unit by unit: copies are lowered or uppered, an ordering works like strcmp, and equality,
 * substring search and a prefix test are built on that folding.
 */
#include "core/ascii_case.h"

namespace updrift {

std::u16string AsciiLowered(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) c = AsciiToLower(c);
    return out;
}

std::u16string AsciiUppered(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) c = AsciiToUpper(c);
    return out;
}

std::string AsciiLowered(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = AsciiToLower(c);
    return out;
}

// When one string is a prefix of the other after folding, the shorter one sorts first: "ab"
// against "ABc" matches over 2 units, then returns -1.
int CompareAsciiNoCase(std::u16string_view a, std::u16string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        char16_t x = AsciiToLower(a[i]);
        char16_t y = AsciiToLower(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b) {
    // The size check skips the unit walk when the lengths differ.
    return a.size() == b.size() && CompareAsciiNoCase(a, b) == 0;
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
    }
    return true;
}

std::size_t FindAsciiNoCase(std::u16string_view haystack, std::u16string_view needle) {
    // An empty needle matches at position 0, even in an empty haystack.
    if (needle.empty()) return 0;
    if (needle.size() > haystack.size()) return std::u16string_view::npos;
    // Tries each start i while i + needle.size() <= haystack.size(): a 5-unit haystack and a
    // 2-unit needle give starts 0 through 3.
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
        if (EqualsAsciiNoCase(haystack.substr(i, needle.size()), needle)) return i;
    }
    return std::u16string_view::npos;
}

bool StartsWithAsciiNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && EqualsAsciiNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace updrift
