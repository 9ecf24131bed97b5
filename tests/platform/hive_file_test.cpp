/*
 * Tests the reader and writer for Wine's text registry files, and the HiveIndex lookups built on
 * them. Files Wine wrote must print back byte for byte, and every value form must decode to its
 * exact type and bytes. Values built in code must survive PrintHive then ParseHive, and repeated
 * sections of one key must merge. ParseHive fills a HiveFile and reports ok, badLines and
 * firstBadLine; in strict mode any damage fails, while lenient mode skips bad lines. HiveIndex is
 * built from a parsed HiveFile and resolves paths, lists children and follows symbolic links.
 */
#include "platform/hive_file.h"

#include <gtest/gtest.h>

#include "core/ascii_case.h"
#include "core/text.h"
#include "platform/hive_index.h"
#include "platform/registry.h"
#include "prefix_fixture.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

using test::FixturePath;
using test::ReadFileBytes;
using test::Utf16Bytes;

// Linear scan over the sections and their values. Key path and value name are both compared
// without regard to ASCII case, and the first match is returned, or nullptr if there is none. The
// pointer points into hive, so it is valid only while hive lives unchanged.
const HiveValue* FindValue(const HiveFile& hive, std::u16string_view key,
                           std::u16string_view name) {
    for (const auto& section : hive.keys) {
        if (!EqualsAsciiNoCase(section.path, key))
            continue;
        for (const auto& value : section.values) {
            if (EqualsAsciiNoCase(value.name, name))
                return &value;
        }
    }
    return nullptr;
}

// Reads a file under platform/fixtures in strict mode. A failure is reported with the first bad
// line, but the hive is still returned, so the caller's lookup then fails on its own.
HiveFile ParseFixture(const std::string& name) {
    HiveFile hive;
    auto result = ParseHive(ReadFileBytes(FixturePath("platform/fixtures/" + name)), hive,
                            HiveParseMode::Strict);
    EXPECT_TRUE(result.ok) << name << " line " << result.firstBadLine;
    return hive;
}

// A byte-for-byte match means header lines, section stamps, meta lines, escaping and hex wrapping
// are all reproduced exactly as Wine wrote them.
TEST(HiveFile, WineWrittenFilesPrintBackByteForByte) {
    for (const char* name : {"wine_system.reg", "wine_user.reg"}) {
        std::string original = ReadFileBytes(FixturePath(std::string("platform/fixtures/") + name));
        HiveFile hive;
        ASSERT_TRUE(ParseHive(original, hive, HiveParseMode::Strict).ok) << name;
        EXPECT_EQ(PrintHive(hive), original) << name;
    }
}

// Key paths here are in their decoded form, with single backslashes, and data holds the raw value
// bytes the parser must produce.
struct WineValueCase {
    const char* file;
    std::u16string key;
    std::u16string name;
    std::uint32_t type;
    std::vector<unsigned char> data;
};

// Each int is cut to unsigned char, so byte tables can be written as int literals.
std::vector<unsigned char> Bytes(std::initializer_list<int> values) {
    std::vector<unsigned char> out;
    for (int v : values) out.push_back(static_cast<unsigned char>(v));
    return out;
}

TEST(HiveFile, ReadsEveryValueFormWineWrites) {
    // Bytes 0 to 47, long enough to need a continued hex list.
    std::vector<unsigned char> counting;
    for (int i = 0; i < 48; ++i) counting.push_back(static_cast<unsigned char>(i));
    const std::u16string probe = u"Software\\UpdriftProbe";
    // Strings are compared as UTF-16LE bytes. Utf16Bytes adds a terminating null unless given
    // false, so OddExpand and HardwareId expect data with no trailing null. The
    // std::u16string(text, n) forms keep embedded nulls that a plain literal would stop at. OddSz
    // (3 bytes) and Dw5 (a dword of 5 bytes) check that lengths the type does not imply are kept.
    const WineValueCase cases[] = {
        {"wine_user.reg", probe, u"", kRegSz, Utf16Bytes(u"default value")},
        {"wine_user.reg", probe, u"Plain", kRegSz, Utf16Bytes(u"quote \" back \\ tab")},
        {"wine_user.reg", probe, u"Unicode", kRegSz, Utf16Bytes(u"\u00e91a\u00e9 x\u00e9")},
        {"wine_user.reg", probe, u"Empty", kRegSz, Utf16Bytes(u"")},
        {"wine_user.reg", probe, u"Expand", kRegExpandSz, Utf16Bytes(u"%SystemRoot%\\x")},
        {"wine_user.reg", probe, u"Multi", kRegMultiSz,
         Utf16Bytes(std::u16string(u"one\0two\0three\0", 14))},
        {"wine_user.reg", probe, u"Dw", kRegDword, Bytes({0x78, 0x56, 0x34, 0x12})},
        {"wine_user.reg", probe, u"Bin", kRegBinary, counting},
        {"wine_user.reg", probe, u"EmptyBin", kRegBinary, {}},
        {"wine_user.reg", probe, u"Q", 11, Bytes({0xcb, 0x04, 0xfb, 0x71, 0x1f, 0x01, 0x00, 0x00})},
        {"wine_user.reg", probe, u"None", kRegNone, Bytes({0x78, 0, 0x78, 0, 0, 0})},
        {"wine_user.reg", probe, u"Name \"with\" quotes", kRegSz, Utf16Bytes(u"v")},
        {"wine_user.reg", u"Software\\UpdriftProbe2", u"Ctl", kRegSz,
         Utf16Bytes(u"a\nb\tc\rd\x01"
                    u"e\x7f"
                    u"f")},
        {"wine_user.reg", u"Software\\UpdriftProbe2", u"Emoji", kRegSz, Utf16Bytes(u"\U0001F30Da")},
        {"wine_user.reg", u"Software\\UpdriftProbe3", u"Ctl", kRegSz,
         Utf16Bytes(u"1\a2\b3\f4\v5\x1b"
                    u"6\x01"
                    u"7\x1f"
                    u"8")},
        {"wine_user.reg", u"Software\\UpdriftProbe3", u"A]b[", kRegSz, Utf16Bytes(u"x")},
        {"wine_user.reg", u"Software\\UpdriftProbe4", u"OddExpand", kRegExpandSz,
         Utf16Bytes(u"%SystemRoot%", false)},
        {"wine_user.reg", u"Software\\UpdriftProbe4", u"OddSz", kRegSz, Bytes({0x41, 0, 0x42})},
        {"wine_user.reg", u"Software\\UpdriftProbe4", u"Dw5", kRegDword, Bytes({1, 2, 3, 4, 5})},
        {"wine_user.reg", u"Software\\UpdriftProbe\\Br[ack]et\\Sub", u"X", kRegSz,
         Utf16Bytes(u"y")},
        {"wine_user.reg", u"Control Panel\\International\\\U0001F30E\U0001F30F\U0001F30D",
         u"Currencies", kRegSz, Utf16Bytes(u"USD")},
        {"wine_system.reg",
         u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ExampleEditor", u"Languages",
         kRegMultiSz, Utf16Bytes(std::u16string(u"e\0n\0\0\0d\0e\0\0\0\0", 13))},
        {"wine_system.reg",
         u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5A1F2B3C-0000-4444-8888-"
         u"ABCDEF012345}",
         u"DisplayName", kRegSz, Utf16Bytes(u"Caf\u00e9 Tools")},
        {"wine_system.reg", u"System\\CurrentControlSet\\Enum\\ROOT\\WINE\\WINEBUS", u"HardwareId",
         kRegMultiSz, Utf16Bytes(std::u16string(u"root\\winebus\0\0C:\\windows\\inf", 28), false)},
    };
    // Each case parses its fixture again. A missing value stops the test, while type and data
    // mismatches are all reported.
    for (const auto& c : cases) {
        HiveFile hive = ParseFixture(c.file);
        const HiveValue* value = FindValue(hive, c.key, c.name);
        ASSERT_NE(value, nullptr) << c.file << " " << Utf16ToUtf8(c.key) << " "
                                  << Utf16ToUtf8(c.name);
        EXPECT_EQ(value->type, c.type) << Utf16ToUtf8(c.name);
        EXPECT_EQ(value->data, c.data) << Utf16ToUtf8(c.key) << " " << Utf16ToUtf8(c.name);
    }
}

TEST(HiveFile, LongHexListsContinueOverLines) {
    HiveFile hive = ParseFixture("wine_system.reg");
    const HiveValue* product =
        FindValue(hive, u"Software\\Microsoft\\Windows NT\\CurrentVersion", u"DigitalProductId");
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->type, kRegBinary);
    EXPECT_EQ(product->data, std::vector<unsigned char>(164, 0));
}

// Values our writer must carry through a save and a read unchanged, the awkward ones above all.
TEST(HiveFile, EveryValueTypeSurvivesPrintAndParse) {
    // All 256 byte values; the binary case and the wrap cases use it.
    std::vector<unsigned char> everyByte;
    for (int i = 0; i < 256; ++i) everyByte.push_back(static_cast<unsigned char>(i));
    // Every UTF-16 unit from 1 to 0x1FF, then a character stored as a surrogate pair, U+FFFF, a
    // lone 0xD800 unit, and the characters the format must escape or treat specially: backslash,
    // quote, brackets and percent.
    std::u16string allUnits;
    for (char16_t c = 1; c < 0x200; ++c) allUnits.push_back(c);
    allUnits +=
        u"\U0001F600\uFFFF\xD800"
        u"1a\\\"[]%";
    HiveKey key;
    // Brackets, quotes and a backslash in the path must all be escaped in the section header and
    // decoded back.
    key.path = u"Software\\Mireval\\Updrift\\Odd [name] \"q\" \\x";
    // stamp and metaLines are carried by the writer. After reading, only the path, the header
    // lines and the values are compared.
    key.stamp = "1797314408";
    key.metaLines = {"#time=1dd8c598a06c530"};
    key.values = {
        {u"", kRegSz, Utf16Bytes(u"default")},
        {u"Sz", kRegSz, Utf16Bytes(allUnits)},
        {u"SzEmbeddedNull", kRegSz,
         Utf16Bytes(std::u16string(u"a\0"
                                   u"7b",
                                   4))},
        {u"SzWithoutNull", kRegSz, Utf16Bytes(u"abc", false)},
        {u"SzOdd", kRegSz, {0x41, 0x00, 0x42}},
        {u"SzEmpty", kRegSz, {}},
        {u"Expand", kRegExpandSz,
         Utf16Bytes(u"%ProgramFiles%\\Internet Explorer\\iexplore.exe %1")},
        {u"Multi", kRegMultiSz, Utf16Bytes(std::u16string(u"a\0b\0", 4))},
        {u"Dword", kRegDword, {0xff, 0x00, 0x80, 0x01}},
        {u"DwordShort", kRegDword, {1, 2}},
        {u"Binary", kRegBinary, everyByte},
        {u"BinaryEmpty", kRegBinary, {}},
        {u"Qword", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
        {u"Link", 6, Utf16Bytes(u"\\Registry\\Machine\\Software", false)},
        {u"BigType", 0x12345678, {9}},
        {u"Name with \"quotes\", \\ and \u00e9\U0001F600", kRegNone, {}},
    };
    // Lengths around the point where a hex line is wrapped.
    for (std::size_t length : {21u, 22u, 23u, 24u, 47u, 48u, 49u}) {
        key.values.push_back(
            {u"Wrap" + Utf8ToUtf16(std::to_string(length)), kRegBinary,
             std::vector<unsigned char>(everyByte.begin(), everyByte.begin() + length)});
    }
    HiveFile written;
    // The signature line followed by a comment line; both must come back unchanged as headerLines.
    written.headerLines = {std::string(kHiveSignature), ";; comment"};
    written.keys = {key};

    std::string text = PrintHive(written);
    HiveFile read;
    // The printed text is shown on failure, so the bad line can be found.
    ASSERT_TRUE(ParseHive(text, read, HiveParseMode::Strict).ok) << text;
    ASSERT_EQ(read.keys.size(), 1u);
    EXPECT_EQ(read.keys[0].path, key.path);
    EXPECT_EQ(read.headerLines, written.headerLines);
    // Values are compared position by position, so their order must survive too.
    ASSERT_EQ(read.keys[0].values.size(), key.values.size());
    for (std::size_t i = 0; i < key.values.size(); ++i) {
        const auto& expected = key.values[i];
        const auto& actual = read.keys[0].values[i];
        EXPECT_EQ(actual.name, expected.name) << i;
        EXPECT_EQ(actual.type, expected.type) << Utf16ToUtf8(expected.name);
        EXPECT_EQ(actual.data, expected.data) << Utf16ToUtf8(expected.name);
    }
    // The file stays plain ASCII and no line of hex data runs past Wine's width.
    for (char c : text) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    std::size_t start = 0;
    // Lines holding hex data, either the line with "=hex" or a continuation line starting with two
    // spaces, must be at most 80 characters long.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line(text.data() + start, end - start);
        if (line.find("=hex") != std::string_view::npos || line.starts_with("  ")) {
            EXPECT_LE(line.size(), 80u) << line;
        }
        start = end + 1;
    }
}

// The two section paths differ only in case, so they become one key. "ONE" replaces the value of
// "One" because names match without regard to case, while "Two" is kept, which makes two values.
TEST(HiveFile, SectionsOfTheSameKeyMergeLaterValuesWinning) {
    std::string text =
        "WINE REGISTRY Version 2\n\n"
        "[Software\\\\A] 1\n\"One\"=\"first\"\n\"Two\"=\"2\"\n\n"
        "[software\\\\a] 2\n\"ONE\"=\"second\"\n";
    HiveFile hive;
    ASSERT_TRUE(ParseHive(text, hive, HiveParseMode::Strict).ok);
    ASSERT_EQ(hive.keys.size(), 1u);
    EXPECT_EQ(FindValue(hive, u"Software\\A", u"one")->data, Utf16Bytes(u"second"));
    EXPECT_EQ(hive.keys[0].values.size(), 2u);
}

// lenientOk says whether lenient mode still returns ok for this text.
struct DamagedCase {
    const char* what;
    std::string text;
    bool lenientOk;
};

TEST(HiveFile, DamagedFilesFailStrictReading) {
    // Contains a continued hex list and a dword. It must pass strictly first, so that each case
    // below holds just the one flaw it names.
    const std::string good =
        "WINE REGISTRY Version 2\n\n[Software\\\\A] 1\n\"Name\"=\"value\"\n"
        "\"Blob\"=hex:01,02,\\\n  03\n\"Count\"=dword:00000001\n";
    ASSERT_TRUE([&] {
        HiveFile hive;
        return ParseHive(good, hive, HiveParseMode::Strict).ok;
    }());
    // Worked cut: good ends in "dword:00000001\n", so dropping 4 characters and adding "\n" leaves
    // "dword:00000", a dword with too few digits. The first eight cases fail only strictly; text
    // with no signature, empty text and binary bytes fail in both modes.
    const DamagedCase cases[] = {
        {"cut inside a string", good.substr(0, good.find("value") + 3), true},
        {"cut after a line continuation", good.substr(0, good.find("  03")), true},
        {"cut inside a dword", good.substr(0, good.size() - 4) + "\n", true},
        {"a half byte in a hex list", "WINE REGISTRY Version 2\n[A] 1\n\"B\"=hex:01,0x\n", true},
        {"unknown data form", "WINE REGISTRY Version 2\n[A] 1\n\"B\"=qword:1\n", true},
        {"a value before any section", "WINE REGISTRY Version 2\n\"B\"=\"c\"\n[A] 1\n", true},
        {"an unclosed section name", "WINE REGISTRY Version 2\n[A\\\\B 1\n\"B\"=\"c\"\n", true},
        {"text that is not a line of the format", good + "garbage\n", true},
        {"no signature", "REGEDIT4\n[A]\n", false},
        {"empty file", "", false},
        {"binary junk",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         false},
    };
    // One hive object serves both calls; only ok is checked, not what was filled in.
    for (const auto& c : cases) {
        HiveFile hive;
        EXPECT_FALSE(ParseHive(c.text, hive, HiveParseMode::Strict).ok) << c.what;
        EXPECT_EQ(ParseHive(c.text, hive, HiveParseMode::Lenient).ok, c.lenientOk) << c.what;
    }
}

TEST(HiveFile, LenientReadingKeepsTheLinesAroundABadOne) {
    std::string text =
        "WINE REGISTRY Version 2\n[A] 1\n\"Before\"=\"1\"\n\"Bad\"=what\n\"After\"=\"2\"\n";
    HiveFile hive;
    auto result = ParseHive(text, hive, HiveParseMode::Lenient);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.badLines, 1u);
    EXPECT_EQ(result.firstBadLine, 4u);
    EXPECT_NE(FindValue(hive, u"A", u"Before"), nullptr);
    EXPECT_NE(FindValue(hive, u"A", u"After"), nullptr);
}

// Find ignores case and needs whole path parts, so "CurrentVersio" gives kNone, and the empty path
// is kRoot. Uninstall has no section of its own, so Section returns kNone, yet it exists with two
// children named in the order of their sections.
TEST(HiveIndex, KeysExistThroughDeeperSectionsInFileOrder) {
    HiveFile hive = ParseFixture("wine_system.reg");
    HiveIndex index(hive);
    // Uninstall has no section of its own: its subkeys make it exist.
    auto uninstall = index.Find(u"software\\MICROSOFT\\windows\\currentversion\\uninstall");
    ASSERT_NE(uninstall, HiveIndex::kNone);
    EXPECT_EQ(index.Section(uninstall), HiveIndex::kNone);
    ASSERT_EQ(index.ChildCount(uninstall), 2u);
    EXPECT_EQ(index.ChildName(uninstall, 0), u"ExampleEditor");
    EXPECT_EQ(index.ChildName(uninstall, 1), u"{5A1F2B3C-0000-4444-8888-ABCDEF012345}");
    EXPECT_EQ(index.Find(u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Nothing"),
              HiveIndex::kNone);
    EXPECT_EQ(index.Find(u"Software\\Microsoft\\Windows\\CurrentVersio"), HiveIndex::kNone);
    EXPECT_EQ(index.Find(u""), HiveIndex::kRoot);
}

// A link resolves to the same node whether it is the last path part or sits in the middle of the
// path.
TEST(HiveIndex, SymbolicLinksLeadToTheirTargets) {
    HiveFile hive = ParseFixture("wine_system.reg");
    HiveIndex index(hive);
    // Wow6432Node\AppId links to \Registry\Machine\Software\Classes\AppId.
    auto target = index.Find(u"Software\\Classes\\AppID\\BITS");
    ASSERT_NE(target, HiveIndex::kNone);
    EXPECT_EQ(index.Find(u"Software\\Classes\\Wow6432Node\\AppId\\BITS"), target);
    EXPECT_EQ(index.Find(u"software\\classes\\wow6432node\\appid"),
              index.Find(u"Software\\Classes\\AppId"));

    // A link that points at itself ends instead of looping.
    std::string loop =
        "WINE REGISTRY Version 2\n\n[A] 1\n#link\n\"SymbolicLinkValue\"=hex(6):" +
        std::string(
            "5c,00,52,00,65,00,67,00,69,00,73,00,74,00,72,00,79,00,5c,00,4d,00,61,00,63,00,"
            "68,00,69,00,6e,00,65,00,5c,00,41,00") +
        "\n";
    HiveFile looped;
    ASSERT_TRUE(ParseHive(loop, looped, HiveParseMode::Strict).ok);
    // Each call builds a temporary index. The looping link makes both the linked key and any path
    // through it not found, instead of never returning.
    EXPECT_EQ(HiveIndex(looped).Find(u"A\\B"), HiveIndex::kNone);
    EXPECT_EQ(HiveIndex(looped).Find(u"A"), HiveIndex::kNone);
}

// Only the leading digits are compared, so the low-order digits of the conversion are not fixed by
// this test.
TEST(HiveFile, TimeLineIsAWindowsFileTime) {
    // 1797314408 s after 1970 is the stamp Wine wrote next to #time=1dd8c598a... in the fixture.
    EXPECT_TRUE(HiveTimeLine(1797314408).starts_with("#time=1dd8c598"));
}

}  // namespace
}  // namespace updrift
