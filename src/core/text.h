// UTF-16 text as the tool keeps it: std::u16string for free text, FixedText<N> for the
// fixed-width fields of records that the server protocol and the dialogs size their data by.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace updrift {

// A zero-terminated UTF-16 field of N units. It holds at most N - 1 characters; a longer text
// is cut to the field, never written past it.
template <std::size_t N>
struct FixedText {
    static_assert(N >= 1);
    static constexpr std::size_t kCapacity = N - 1;

    char16_t units[N] = {};

    FixedText() = default;
    FixedText(std::u16string_view text) { Assign(text); }  // NOLINT: implicit by design

    void Assign(std::u16string_view text) {
        // A text stops at its first zero unit, as it would in a C buffer.
        auto zero = text.find(u'\0');
        if (zero != std::u16string_view::npos) text = text.substr(0, zero);
        std::size_t count = std::min(text.size(), kCapacity);
        std::copy_n(text.data(), count, units);
        std::fill(units + count, units + N, u'\0');
    }
    FixedText& operator=(std::u16string_view text) {
        Assign(text);
        return *this;
    }

    std::u16string_view View() const { return std::u16string_view(units, Length()); }
    std::u16string Str() const { return std::u16string(View()); }
    std::size_t Length() const { return std::char_traits<char16_t>::length(units); }
    bool Empty() const { return units[0] == u'\0'; }
    void Clear() { std::fill(units, units + N, u'\0'); }

    friend bool operator==(const FixedText& a, const FixedText& b) { return a.View() == b.View(); }
    friend bool operator==(const FixedText& a, std::u16string_view b) { return a.View() == b; }
};

// Lossless conversions between the program's UTF-16 and UTF-8 (files, terminals, Qt, libcurl).
// Invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Text up to the first zero unit of a byte buffer read as little-endian UTF-16 (registry data).
std::u16string Utf16FromBytes(const unsigned char* bytes, std::size_t size);

}  // namespace updrift
