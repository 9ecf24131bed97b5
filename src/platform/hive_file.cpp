/*
 * Reads and writes the registry's text hive files. ParseHive splits the text into lines with
 * LineReader and keeps the lines before the first key as the header. Keys whose cleaned paths
 * differ only in ASCII case are merged. Each value line goes to ParseValueLine and ParseValueData,
 * which may consume continuation lines of hex data. PrintHive writes the model back with
 * EscapeHiveText and FormatHiveValue, whose escapes UnescapeHiveText undoes. The parse mode
 * decides whether bad lines fail the whole file and whether a dword needs all eight digits.
 */
#include "platform/hive_file.h"

#include <cstdio>
#include <unordered_map>

#include "core/ascii_case.h"
#include "core/text.h"
#include "platform/registry.h"

namespace updrift {

namespace {

constexpr std::size_t kHexWrapColumn = 76;  // Wine breaks a hex line once it is longer than this

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Units from 0x80 up would be cut short by the char cast, so they are excluded first.
bool IsHexUnit(char16_t c) {
    return c < 0x80 && HexDigit(static_cast<char>(c)) >= 0;
}
bool IsOctalUnit(char16_t c) {
    return c >= u'0' && c <= u'7';
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Hands out the lines of the text one by one, without their line ends.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    // A last line without '\n' is still returned. A text ending in '\n' yields no extra empty
    // line, because pos_ then reaches the size.
    bool Next(std::string_view& line) {
        if (pos_ >= text_.size())
            return false;
        std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos)
            end = text_.size();
        line = text_.substr(pos_, end - pos_);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        pos_ = end + 1;
        // The 1-based number of the line just returned; ParseHive uses it for firstBadLine.
        ++number_;
        return true;
    }
    std::size_t Number() const { return number_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t number_ = 0;
};

// Reads a comma-separated byte list such as "01,a2,ff"; "" is no bytes.
bool ParseHexBytes(std::string_view list, std::vector<unsigned char>& out) {
    // Blanks around the whole list and around each token are ignored.
    list = TrimRight(TrimLeft(list));
    if (list.empty())
        return true;
    std::size_t pos = 0;
    while (true) {
        std::size_t comma = list.find(',', pos);
        std::string_view token = TrimRight(TrimLeft(list.substr(
            pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos)));
        // Each byte is one or two hex digits. An empty token, as in "01,,02" or after a trailing
        // comma, fails the whole list.
        if (token.empty() || token.size() > 2)
            return false;
        int value = 0;
        for (char c : token) {
            int digit = HexDigit(c);
            if (digit < 0)
                return false;
            value = value * 16 + digit;
        }
        out.push_back(static_cast<unsigned char>(value));
        if (comma == std::string_view::npos)
            return true;
        pos = comma + 1;
    }
}

bool ParseHexNumber(std::string_view text, std::uint32_t& out, bool eightDigits = false) {
    // At most eight digits, so the value fits in 32 bits; with eightDigits set, exactly eight are
    // required.
    if (text.empty() || text.size() > 8 || (eightDigits && text.size() != 8))
        return false;
    std::uint32_t value = 0;
    for (char c : text) {
        int digit = HexDigit(c);
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    out = value;
    return true;
}

// UTF-16 with the low byte first.
void AppendUnits(std::vector<unsigned char>& data, std::u16string_view text) {
    for (char16_t c : text) {
        data.push_back(static_cast<unsigned char>(c & 0xFF));
        data.push_back(static_cast<unsigned char>(c >> 8));
    }
}

// Parses the data part of a value line (after "="); `reader` supplies continuation lines.
bool ParseValueData(std::string_view data, LineReader& reader, HiveParseMode mode,
                    HiveValue& value) {
    value.data.clear();
    if (!data.empty() && data.front() == '"') {
        std::u16string text;
        // used is the offset of the closing quote within data.substr(1), so 1 + used + 1 points
        // just past that quote.
        std::size_t used = UnescapeHiveText(data.substr(1), '"', text);
        if (used == std::string_view::npos)
            return false;
        // Anything other than blanks after the closing quote fails the line.
        if (!TrimRight(data.substr(1 + used + 1)).empty())
            return false;
        value.type = kRegSz;
        value.data = StringValueData(text);
        return true;
    }
    if (data.starts_with("str(")) {
        std::size_t close = data.find("):\"");
        // The number in parentheses is parsed as hex into value.type.
        if (close == std::string_view::npos ||
            !ParseHexNumber(data.substr(4, close - 4), value.type)) {
            return false;
        }
        std::u16string text;
        std::string_view rest = data.substr(close + 3);
        std::size_t used = UnescapeHiveText(rest, '"', text);
        if (used == std::string_view::npos)
            return false;
        if (!TrimRight(rest.substr(used + 1)).empty())
            return false;
        value.data = StringValueData(text);
        return true;
    }
    if (data.starts_with("dword:")) {
        std::uint32_t number = 0;
        // Wine writes eight digits; fewer in our own file means it was cut off.
        if (!ParseHexNumber(TrimRight(data.substr(6)), number, mode == HiveParseMode::Strict))
            return false;
        value.type = kRegDword;
        // Stored as four bytes, low byte first, e.g. dword:00000102 gives 02 01 00 00.
        for (int i = 0; i < 4; ++i)
            value.data.push_back(static_cast<unsigned char>(number >> (8 * i)));
        return true;
    }
    std::string_view list;
    if (data.starts_with("hex:")) {
        value.type = kRegBinary;
        list = data.substr(4);
    } else if (data.starts_with("hex(")) {
        std::size_t close = data.find("):");
        if (close == std::string_view::npos ||
            !ParseHexNumber(data.substr(4, close - 4), value.type)) {
            return false;
        }
        list = data.substr(close + 2);
    } else {
        return false;
    }
    // A list ending in "\" goes on in the next line.
    std::string joined;
    list = TrimRight(list);
    // Each trailing backslash pulls in the next line, trimmed, and the parts are joined with no
    // separator. The comma before the backslash keeps the bytes apart: "01,02,\" followed by "03"
    // gives "01,02,03".
    while (!list.empty() && list.back() == '\\') {
        list.remove_suffix(1);
        joined.append(list);
        std::string_view next;
        if (!reader.Next(next))
            return false;  // cut off in the middle of the value
        list = TrimRight(TrimLeft(next));
    }
    joined.append(list);
    return ParseHexBytes(joined, value.data);
}

bool ParseValueLine(std::string_view line, LineReader& reader, HiveParseMode mode,
                    HiveValue& value) {
    std::size_t pos = 0;
    value.name.clear();
    // ParseHive only passes lines starting with '@' or '"', so front() is defined, and any line
    // not starting with '@' opens a quoted name.
    if (line.front() == '@') {
        pos = 1;
    } else {
        std::size_t used = UnescapeHiveText(line.substr(1), '"', value.name);
        if (used == std::string_view::npos)
            return false;
        pos = 1 + used + 1;
    }
    std::string_view rest = TrimLeft(line.substr(pos));
    if (rest.empty() || rest.front() != '=')
        return false;
    return ParseValueData(TrimLeft(rest.substr(1)), reader, mode, value);
}

// Value names are compared without regard to ASCII case. A repeated name replaces the earlier
// value in place, keeping its position.
void PutValue(HiveKey& key, HiveValue&& value) {
    for (auto& existing : key.values) {
        if (EqualsAsciiNoCase(existing.name, value.name)) {
            existing = std::move(value);
            return;
        }
    }
    key.values.push_back(std::move(value));
}

void AppendOctal(std::string& out, unsigned value, bool pad) {
    char buffer[8];
    // Three digits are used when the next unit is an octal digit, so a reader does not take that
    // digit into the escape: unit 1 followed by '5' gives "\0015", not "\15".
    std::snprintf(buffer, sizeof buffer, pad ? "\\%03o" : "\\%o", value);
    out.append(buffer);
}

void AppendHexEscape(std::string& out, unsigned value, bool pad) {
    char buffer[8];
    // The same for hex with four digits: unit 0xE9 followed by 'a' gives "\x00e9a", and the reader
    // stops after four digits.
    std::snprintf(buffer, sizeof buffer, pad ? "\\x%04x" : "\\x%x", value);
    out.append(buffer);
}

}  // namespace

std::vector<unsigned char> StringValueData(std::u16string_view text) {
    std::vector<unsigned char> data;
    // The text's units plus a two-byte zero terminator.
    data.reserve(text.size() * 2 + 2);
    AppendUnits(data, text);
    data.push_back(0);
    data.push_back(0);
    return data;
}

// Returns the index of the terminator in text, or npos when a terminator was asked for and never
// found. With terminator 0 the whole text is read and n is returned.
std::size_t UnescapeHiveText(std::string_view text, char terminator, std::u16string& out) {
    out.clear();
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        char c = text[i];
        if (terminator != 0 && c == terminator)
            return i;
        if (static_cast<unsigned char>(c) >= 0x80) {
            // A run of raw non-ASCII bytes: UTF-8 as Wine reads it.
            std::size_t end = i;
            while (end < n && static_cast<unsigned char>(text[end]) >= 0x80) ++end;
            out.append(Utf8ToUtf16(text.substr(i, end - i)));
            i = end;
            continue;
        }
        if (c != '\\') {
            out.push_back(static_cast<char16_t>(c));
            ++i;
            continue;
        }
        // A lone backslash at the end: when a terminator is expected, the text counts as
        // unterminated.
        if (i + 1 >= n)
            return terminator != 0 ? std::string_view::npos : n;
        char e = text[i + 1];
        i += 2;
        switch (e) {
            case 'a':
                out.push_back(0x07);
                break;
            case 'b':
                out.push_back(0x08);
                break;
            case 'e':
                out.push_back(0x1B);
                break;
            case 'f':
                out.push_back(0x0C);
                break;
            case 'n':
                out.push_back(0x0A);
                break;
            case 'r':
                out.push_back(0x0D);
                break;
            case 't':
                out.push_back(0x09);
                break;
            case 'v':
                out.push_back(0x0B);
                break;
            case 'x': {
                unsigned value = 0;
                int digits = 0;
                // \x takes up to four hex digits, e.g. \x41B gives the unit 0x41B, while \x41
                // followed by 'g' gives 'A'. With no digit it yields a plain 'x'.
                while (digits < 4 && i < n && HexDigit(text[i]) >= 0) {
                    value = value * 16 + static_cast<unsigned>(HexDigit(text[i]));
                    ++i;
                    ++digits;
                }
                out.push_back(digits ? static_cast<char16_t>(value) : u'x');
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    unsigned value = static_cast<unsigned>(e - '0');
                    int digits = 1;
                    // Up to three octal digits, so \1012 gives 'A' followed by '2'.
                    while (digits < 3 && i < n && text[i] >= '0' && text[i] <= '7') {
                        value = value * 8 + static_cast<unsigned>(text[i] - '0');
                        ++i;
                        ++digits;
                    }
                    out.push_back(static_cast<char16_t>(value));
                } else if (static_cast<unsigned char>(e) >= 0x80) {
                    --i;  // the backslash stood before a UTF-8 sequence: read it normally
                } else {
                    out.push_back(static_cast<char16_t>(e));  // \\ \" \[ \] and the like
                }
        }
    }
    return terminator != 0 ? std::string_view::npos : n;
}

std::string EscapeHiveText(std::u16string_view text, std::string_view delimiters) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        // next is 0 at the end of the text, which is neither a hex nor an octal digit, so the last
        // escape stays short.
        char16_t next = i + 1 < text.size() ? text[i + 1] : 0;
        switch (c) {
            case 0x07:
                out.append("\\a");
                continue;
            case 0x08:
                out.append("\\b");
                continue;
            case 0x1B:
                out.append("\\e");
                continue;
            case 0x0C:
                out.append("\\f");
                continue;
            case 0x0A:
                out.append("\\n");
                continue;
            case 0x0D:
                out.append("\\r");
                continue;
            case 0x09:
                out.append("\\t");
                continue;
            case 0x0B:
                out.append("\\v");
                continue;
            case u'\\':
                out.append("\\\\");
                continue;
            default:
                break;
        }
        // Other control units are escaped in octal and units from 0x80 up in hex, so the output
        // holds only ASCII.
        if (c < 0x20) {
            AppendOctal(out, c, IsOctalUnit(next));
        } else if (c >= 0x80) {
            AppendHexEscape(out, c, IsHexUnit(next));
        } else {
            // Only the delimiters given are escaped: '"' for names and strings, '[' and ']' for
            // key paths.
            if (delimiters.find(static_cast<char>(c)) != std::string_view::npos)
                out.push_back('\\');
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string FormatHiveValue(const HiveValue& value) {
    std::string line;
    if (value.name.empty()) {
        line = "@=";
    } else {
        line = "\"" + EscapeHiveText(value.name, "\"") + "\"=";
    }
    const auto& data = value.data;
    const bool stringType =
        value.type == kRegSz || value.type == kRegExpandSz || value.type == kRegMultiSz;
    // String types print as quoted text only when the data is a whole number of units ending in a
    // zero unit; other data falls through to the hex form.
    if (stringType && data.size() >= 2 && data.size() % 2 == 0 && data[data.size() - 1] == 0 &&
        data[data.size() - 2] == 0) {
        std::u16string text;
        text.reserve(data.size() / 2 - 1);
        // Stops before the final zero unit. Inner zero units, such as the separators of
        // REG_MULTI_SZ, are escaped in octal.
        for (std::size_t i = 0; i + 2 < data.size(); i += 2) {
            text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
        }
        // Only REG_SZ uses the bare quoted form; the other string types are tagged with their type
        // number.
        if (value.type != kRegSz)
            line += "str(" + std::to_string(value.type) + "):";
        line += "\"" + EscapeHiveText(text, "\"") + "\"";
        return line;
    }
    // A dword whose data is not exactly four bytes is written as hex(type) data instead.
    if (value.type == kRegDword && data.size() == 4) {
        char buffer[16];
        std::uint32_t number = data[0] | (data[1] << 8) | (data[2] << 16) |
                               (static_cast<std::uint32_t>(data[3]) << 24);
        std::snprintf(buffer, sizeof buffer, "dword:%08x", number);
        line += buffer;
        return line;
    }
    if (value.type == kRegBinary) {
        line += "hex:";
    } else {
        char buffer[24];
        // The type number is printed in hex, matching how ParseValueData reads hex( types.
        std::snprintf(buffer, sizeof buffer, "hex(%x):", value.type);
        line += buffer;
    }
    std::size_t column = line.size();
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < data.size(); ++i) {
        line.push_back(kDigits[data[i] >> 4]);
        line.push_back(kDigits[data[i] & 15]);
        column += 2;
        if (i + 1 < data.size()) {
            line.push_back(',');
            ++column;
            // After a comma, once the line is past 76 columns it breaks with a backslash and goes
            // on after two blanks, which ParseValueData joins back. The column count restarts at
            // 2.
            if (column > kHexWrapColumn) {
                line.append("\\\n  ");
                column = 2;
            }
        }
    }
    return line;
}

HiveParseResult ParseHive(std::string_view text, HiveFile& out, HiveParseMode mode) {
    out = HiveFile{};
    HiveParseResult result;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    LineReader reader(text);
    std::string_view line;
    if (!reader.Next(line) || TrimRight(line) != kHiveSignature)
        return result;
    out.headerLines.emplace_back(kHiveSignature);

    // Maps each ASCII-lowered path to its key's index in out.keys. Indices are stored because the
    // vector reallocates as keys are added.
    std::unordered_map<std::u16string, std::size_t> keyByLowerPath;
    HiveKey* current = nullptr;
    bool inSections = false;
    auto bad = [&]() {
        // Every bad line is counted, but only the number of the first one is kept.
        ++result.badLines;
        if (!result.firstBadLine)
            result.firstBadLine = reader.Number();
    };

    while (reader.Next(line)) {
        // Until the first line that starts with '[', every line is header and kept verbatim. Lines
        // that are neither blank nor comments are counted as bad but kept as well.
        if (!inSections && (line.empty() || line.front() != '[')) {
            std::string_view content = TrimLeft(line);
            if (!content.empty() && content.front() != ';' && content.front() != '#')
                bad();
            out.headerLines.emplace_back(line);
            continue;
        }
        if (line.empty() || TrimLeft(line).empty())
            continue;
        char first = line.front();
        if (first == '[') {
            inSections = true;
            std::u16string path;
            std::size_t used = UnescapeHiveText(line.substr(1), ']', path);
            if (used == std::string_view::npos) {
                current = nullptr;
                bad();
                continue;
            }
            // Components are joined by one backslash; drop empty ones from stray separators.
            std::u16string cleaned;
            std::size_t start = 0;
            // Splits the path on backslashes and keeps only non-empty parts, e.g. A, two
            // backslashes, B and a trailing backslash become A\B.
            while (start <= path.size()) {
                std::size_t end = path.find(u'\\', start);
                if (end == std::u16string::npos)
                    end = path.size();
                if (end > start) {
                    if (!cleaned.empty())
                        cleaned.push_back(u'\\');
                    cleaned.append(path, start, end - start);
                }
                start = end + 1;
            }
            std::u16string lower = AsciiLowered(cleaned);
            auto found = keyByLowerPath.find(lower);
            // A repeated section, in any ASCII case, continues the first key: its values merge
            // into that key, and its own spelling and stamp are dropped.
            if (found != keyByLowerPath.end()) {
                current = &out.keys[found->second];
                continue;
            }
            // The index is recorded before emplace_back, so it is the new key's position.
            keyByLowerPath.emplace(std::move(lower), out.keys.size());
            HiveKey& key = out.keys.emplace_back();
            key.path = std::move(cleaned);
            // Text after ']' is kept as the stamp and printed back after the path.
            key.stamp = std::string(TrimRight(TrimLeft(line.substr(1 + used + 1))));
            current = &key;
            continue;
        }
        // ';' comments are dropped. '#' lines under a key, such as #time=, are kept and printed
        // back; before any key they are dropped.
        if (first == ';')
            continue;
        if (first == '#') {
            if (current) {
                current->metaLines.emplace_back(TrimRight(line));
            }
            continue;
        }
        if (first == '@' || first == '"') {
            HiveValue value;
            // A value line before any key, or a malformed one, counts as bad and is skipped.
            if (!current || !ParseValueLine(line, reader, mode, value)) {
                bad();
                continue;
            }
            PutValue(*current, std::move(value));
            continue;
        }
        bad();
    }
    // Trailing blank header lines are dropped, because PrintHive writes a blank line before each
    // key; the signature line always stays.
    while (out.headerLines.size() > 1 && TrimLeft(out.headerLines.back()).empty()) {
        out.headerLines.pop_back();
    }
    // In Lenient mode the parse is ok whenever the signature was found; Strict mode also requires
    // that no line was bad.
    result.ok = mode == HiveParseMode::Lenient || result.badLines == 0;
    return result;
}

std::string PrintHive(const HiveFile& hive) {
    std::string out;
    for (const auto& line : hive.headerLines) {
        out += line;
        out += '\n';
    }
    for (const auto& key : hive.keys) {
        out += "\n[";
        out += EscapeHiveText(key.path, "[]");
        out += ']';
        if (!key.stamp.empty()) {
            out += ' ';
            out += key.stamp;
        }
        out += '\n';
        // Per key, the '#' lines come first, then the values in their stored order.
        for (const auto& meta : key.metaLines) {
            out += meta;
            out += '\n';
        }
        for (const auto& value : key.values) {
            out += FormatHiveValue(value);
            out += '\n';
        }
    }
    return out;
}

std::string HiveTimeLine(std::int64_t unixSeconds) {
    constexpr std::uint64_t kEpochDifference = 11644473600ULL;  // 1601-01-01 to 1970-01-01
    // Counts 100-nanosecond ticks since 1601, e.g. Unix time 0 gives 11644473600 × 10,000,000,
    // printed in hex.
    std::uint64_t ticks =
        (static_cast<std::uint64_t>(unixSeconds) + kEpochDifference) * 10000000ULL;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "#time=%llx", static_cast<unsigned long long>(ticks));
    return buffer;
}

}  // namespace updrift
