/*
 * Converts text between the program's UTF-16 and the process's locale charset. UTF-8 and ASCII
 * locales are handled directly. Any other charset goes through iconv, using a per-thread,
 * per-direction Converter that keeps its handle open and reopens it only when the charset name
 * changes. The iconv paths feed UTF-16LE bytes and read UTF-16LE back. Each character that cannot
 * be converted becomes '?' or U+FFFD, and conversion carries on after it.
 */
#include "core/code_page.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>

#include "core/text.h"

namespace updrift {

namespace {

bool IsUtf8(const std::string& name) {
    // Only these four spellings bypass iconv; any other name for UTF-8 goes through the converter.
    return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
}

bool IsAscii(const std::string& name) {
    return name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII";
}

// One converter per thread and direction, reopened only when the charset changes.
class Converter {
public:
    Converter(bool to_code_page) : to_code_page_(to_code_page) {}
    ~Converter() { Close(); }

    // A reused handle is reset first, so every conversion starts from the initial shift state.
    iconv_t Get(const std::string& charset) {
        if (handle_ != reinterpret_cast<iconv_t>(-1) && charset == charset_) {
            iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // reset shift state
            return handle_;
        }
        Close();
        charset_ = charset;
        // A failed open leaves handle_ at -1, so the next call tries to open it again.
        handle_ = to_code_page_ ? iconv_open(charset.c_str(), "UTF-16LE")
                                : iconv_open("UTF-16LE", charset.c_str());
        return handle_;
    }

private:
    void Close() {
        if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(handle_);
        handle_ = reinterpret_cast<iconv_t>(-1);
    }

    bool to_code_page_;
    std::string charset_;
    iconv_t handle_ = reinterpret_cast<iconv_t>(-1);
};

std::string ToBytesLe(std::u16string_view text) {
    // Two bytes per unit, low byte first, to match the "UTF-16LE" side given to iconv_open.
    std::string bytes(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return bytes;
}

}  // namespace

std::string LocaleCodePageName() {
    const char* name = nl_langinfo(CODESET);
    // A null or empty answer falls back to the ASCII charset name.
    return name && *name ? name : "ANSI_X3.4-1968";
}

std::string ToLocaleCodePage(std::u16string_view text) {
    const std::string charset = LocaleCodePageName();
    if (IsUtf8(charset)) return Utf16ToUtf8(text);
    if (IsAscii(charset)) {
        std::string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            char16_t c = text[i];
            // A high surrogate also consumes the next unit, so the pair produces a single '?'.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) ++i;  // one '?' per pair
            out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        }
        return out;
    }
    thread_local Converter converter(true);
    iconv_t cd = converter.Get(charset);
    // When iconv cannot open the charset, the text is returned as UTF-8 instead.
    if (cd == reinterpret_cast<iconv_t>(-1)) return Utf16ToUtf8(text);

    std::string in = ToBytesLe(text);
    std::string out;
    // Starting room is twice the input bytes plus 16. On E2BIG the buffer doubles and the bytes
    // already written are kept.
    out.resize(in.size() * 2 + 16);
    char* in_ptr = in.data();
    std::size_t in_left = in.size();
    char* out_ptr = out.data();
    std::size_t out_left = out.size();
    while (in_left > 0) {
        std::size_t r = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
        // Success means all the remaining input was consumed, so the loop ends.
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            std::size_t used = out.size() - out_left;
            out.resize(out.size() * 2);
            out_ptr = out.data() + used;
            out_left = out.size() - used;
            continue;
        }
        // Unrepresentable or malformed: one '?' for the character, then go on after it.
        std::size_t skip = 2;
        // A high surrogate with at least 4 bytes left skips the whole pair, so the character
        // yields one '?' instead of two.
        if (in_left >= 4) {
            unsigned unit = static_cast<unsigned char>(in_ptr[0]) |
                            (static_cast<unsigned char>(in_ptr[1]) << 8);
            if (unit >= 0xD800 && unit <= 0xDBFF) skip = 4;
        }
        skip = skip > in_left ? in_left : skip;
        in_ptr += skip;
        in_left -= skip;
        // The '?' needs one byte, so a full buffer is doubled first.
        if (out_left == 0) {
            std::size_t used = out.size();
            out.resize(out.size() * 2);
            out_ptr = out.data() + used;
            out_left = out.size() - used;
        }
        *out_ptr++ = '?';
        --out_left;
    }
    // Trims the unused tail of the buffer.
    out.resize(out.size() - out_left);
    return out;
}

std::u16string FromLocaleCodePage(std::string_view bytes) {
    const std::string charset = LocaleCodePageName();
    if (IsUtf8(charset)) return Utf8ToUtf16(bytes);
    if (IsAscii(charset)) {
        std::u16string out;
        out.reserve(bytes.size());
        for (char c : bytes) {
            auto b = static_cast<unsigned char>(c);
            out.push_back(b < 0x80 ? b : 0xFFFD);
        }
        return out;
    }
    thread_local Converter converter(false);
    iconv_t cd = converter.Get(charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return Utf8ToUtf16(bytes);

    std::string in(bytes);
    std::string out(in.size() * 4 + 16, '\0');
    char* in_ptr = in.data();
    std::size_t in_left = in.size();
    char* out_ptr = out.data();
    std::size_t out_left = out.size();
    while (in_left > 0) {
        std::size_t r = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
        if (r != static_cast<std::size_t>(-1)) break;
        // With fewer than 2 bytes free, the two-byte U+FFFD cannot be written, so the buffer grows
        // before the bad byte is skipped.
        if (errno == E2BIG || out_left < 2) {
            std::size_t used = out.size() - out_left;
            out.resize(out.size() * 2);
            out_ptr = out.data() + used;
            out_left = out.size() - used;
            continue;
        }
        // Skips one undecodable byte and writes U+FFFD as little-endian bytes FD FF.
        ++in_ptr;
        --in_left;
        *out_ptr++ = static_cast<char>(0xFD);
        *out_ptr++ = static_cast<char>(0xFF);
        out_left -= 2;
    }
    const std::size_t used = out.size() - out_left;
    // Only whole two-byte units are turned back into characters.
    std::u16string result(used / 2, u'\0');
    for (std::size_t i = 0; i < result.size(); ++i) {
        result[i] = static_cast<char16_t>(static_cast<unsigned char>(out[2 * i]) |
                                          (static_cast<unsigned char>(out[2 * i + 1]) << 8));
    }
    return result;
}

}  // namespace updrift
