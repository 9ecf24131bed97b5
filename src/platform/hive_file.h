// The text form in which Wine keeps a registry hive ("WINE REGISTRY Version 2"), read and
// written line for line the way Wine does, so a file it wrote prints back unchanged:
//
//   WINE REGISTRY Version 2
//   ;; All keys relative to REGISTRY\\Machine
//
//   #arch=win64
//
//   [Software\\Vendor\\App] 1797314408
//   #time=1dd8c598a06c530
//   @="default value"
//   "Name"="text with \"quotes\" and \x00e9"
//   "Count"=dword:0000002a
//   "Blob"=hex:01,02,03,\      (a hex list goes on in the next line)
//     04,05
//   "Path"=str(2):"%SystemRoot%\\x"
//
// A key exists also when only deeper keys have a section of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace updrift {

struct HiveValue {
    std::u16string name;  // empty: the key's default value ("@")
    std::uint32_t type = 0;
    std::vector<unsigned char> data;
};

struct HiveKey {
    std::u16string path;                 // components joined by a single '\'
    std::string stamp;                   // what follows "]" on the section line (seconds)
    std::vector<std::string> metaLines;  // "#time=...", "#link", "#class=..." as written
    std::vector<HiveValue> values;
};

struct HiveFile {
    // Lines before the first section, blank lines inside kept, trailing blank lines dropped.
    std::vector<std::string> headerLines;
    std::vector<HiveKey> keys;  // in file order
};

inline constexpr std::string_view kHiveSignature = "WINE REGISTRY Version 2";

enum class HiveParseMode {
    Lenient,  // skip lines that do not parse, as Wine does with its own files
    Strict,   // any such line makes the whole file unreadable (a torn or foreign file)
};

struct HiveParseResult {
    bool ok = false;               // false: no signature, or a bad line in strict mode
    std::size_t badLines = 0;      // lines skipped
    std::size_t firstBadLine = 0;  // 1-based, 0 when none
};

// Parses a whole file. Sections naming the same key are merged, later values winning.
HiveParseResult ParseHive(std::string_view text, HiveFile& out, HiveParseMode mode);

// The file text, in Wine's layout: header, then each section after a blank line.
std::string PrintHive(const HiveFile& hive);

// One value line (with continuation lines for long hex data), without the final newline.
std::string FormatHiveValue(const HiveValue& value);

// Text escaping of the format: `delimiters` are the characters that need a backslash besides
// the backslash itself ("\"" in quoted strings, "[]" in section names).
std::string EscapeHiveText(std::u16string_view text, std::string_view delimiters);

// Reading side of EscapeHiveText: decodes `text` up to an unescaped `terminator` (or to its
// end when terminator is 0). Returns the number of bytes consumed, the terminator excluded;
// npos when a terminator was asked for and not found.
std::size_t UnescapeHiveText(std::string_view text, char terminator, std::u16string& out);

// The data of a REG_SZ as Wine reads a quoted string: UTF-16LE text and one zero unit.
std::vector<unsigned char> StringValueData(std::u16string_view text);

// "#time=" text of a moment given in seconds since 1970 (Windows FILETIME in hex).
std::string HiveTimeLine(std::int64_t unixSeconds);

}  // namespace updrift
