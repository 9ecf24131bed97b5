/*
 * Checks and repairs text at the byte level. One strict UTF-8 decoder measures each sequence;
 * IsValidUtf8 walks whole strings with it, and the printable and condensed checks add rules on
 * control bytes and spaces on top. CleanText rewrites bad input instead of rejecting it, and cuts
 * it to a byte limit without splitting a sequence.
 */
#include "text_checks.h"

#include <algorithm>

namespace updrift::server {

namespace {

// Length of the UTF-8 sequence starting at text[pos], or 0 when it is not a valid one
// (overlong forms, surrogates and values past U+10FFFF are invalid).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos) {
    // The cast to unsigned makes comparisons against 0x80 and above work where char is signed.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    if (lead < 0x80)
        return 1;
    std::size_t length;
    char32_t value;
    // Lead bytes 0xC0 and 0xC1 could only encode values below 0x80, and leads from 0xF5 up would
    // start values past U+10FFFF, so both fall into the reject branch. For example, with C3 A9 the
    // value goes 0x03, then (0x03 << 6) | 0x29 = 0xE9, giving length 2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (pos + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(pos + i) & 0x3F);
    }
    // Two-byte overlong forms are already excluded by the lead-byte ranges. This catches overlong
    // three- and four-byte forms, F4 leads that decode past U+10FFFF, and surrogates.
    if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// Includes tab, newline and carriage return as well as DEL.
bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t length = Utf8SequenceLength(text, pos);
        if (length == 0)
            return false;
        pos += length;
    }
    return true;
}

bool IsPrintableText(std::string_view text) {
    // Every control byte is below 0x80, so this byte scan can never match a byte inside a
    // multibyte sequence.
    for (unsigned char c : text) {
        if (IsControl(c))
            return false;
    }
    return IsValidUtf8(text);
}

bool IsCondensedText(std::string_view text) {
    // Only the space character is checked here. Tabs and other control bytes are rejected by
    // IsPrintableText.
    if (text.empty() || text.front() == ' ' || text.back() == ' ')
        return false;
    if (text.find("  ") != std::string_view::npos)
        return false;
    return IsPrintableText(text);
}

// Each invalid byte becomes U+FFFD and each control byte becomes a space. The loop stops at the
// first piece that would not fit, so the result never exceeds max_bytes or splits a sequence. For
// example, with max_bytes 4, "ab\xC3\xA9c" gives a, b and the two-byte sequence (4 bytes in
// total), and c would make 5, so the result is the first four bytes.
std::string CleanText(std::string_view text, std::size_t max_bytes) {
    std::string out;
    out.reserve(std::min(text.size(), max_bytes));
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t length = Utf8SequenceLength(text, pos);
        std::string_view piece;
        if (length == 0) {
            piece = "\xEF\xBF\xBD";
            // Only one byte is consumed, so each bad byte gets its own replacement and the next
            // byte is decoded on its own.
            length = 1;
        } else if (length == 1 && IsControl(static_cast<unsigned char>(text[pos]))) {
            piece = " ";
        } else {
            piece = text.substr(pos, length);
        }
        if (out.size() + piece.size() > max_bytes)
            break;
        out.append(piece);
        pos += length;
    }
    return out;
}

}  // namespace updrift::server
