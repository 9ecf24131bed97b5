/*
 * Unit tests for the core text helpers: the fixed-size UTF-16 field, UTF-8 conversion with
 * replacement characters, ASCII-only case folding, locale code page conversion and the in-place
 * byte scrambler. Code page cases set their locale through a ScratchEnv made for each case. The
 * Latin-1 case skips itself when the host has no such locale.
 */
#include <gtest/gtest.h>

#include "core/ascii_case.h"
#include "core/code_page.h"
#include "core/scramble.h"
#include "core/text.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

// FixedText<4> holds three characters plus the terminator, so "abcdef" becomes "abc". Assigning
// the shorter "x" afterwards must zero the trailing units rather than leave 'b' and 'c' behind.
TEST(FixedText, CutsLongTextToTheFieldAndKeepsTheTerminator) {
    FixedText<4> field;
    field.Assign(u"abcdef");
    EXPECT_EQ(field.View(), u"abc");
    EXPECT_EQ(field.units[3], u'\0');
    field.Assign(u"x");
    EXPECT_EQ(field.View(), u"x");
    EXPECT_EQ(field.units[1], u'\0');
    EXPECT_EQ(field.units[2], u'\0');  // the rest is cleared, not left from the longer text
}

// The view is built from five units with a zero at index 2, so it must stop there and give "ab".
TEST(FixedText, StopsAtAnEmbeddedZero) {
    FixedText<8> field(std::u16string_view(u"ab\0cd", 5));
    EXPECT_EQ(field.View(), u"ab");
}

// The round trip covers one-, two-, three- and four-byte UTF-8 forms, the last as a UTF-16
// surrogate pair. Every broken input, in either direction, becomes U+FFFD.
TEST(Utf8, RoundTripsAllPlanesAndReplacesBrokenBytes) {
    const std::u16string text = u"A\u00e9\u4e2d\U0001F600";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
    EXPECT_EQ(Utf8ToUtf16("a\xff" "b"), u"a\uFFFDb");
    EXPECT_EQ(Utf8ToUtf16("a\xe4\xb8"), u"a\uFFFD");         // cut-off sequence
    EXPECT_EQ(Utf8ToUtf16("\xc0\xaf"), u"\uFFFD");            // overlong form
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");  // lone surrogate
}

// Only A-Z and a-z fold, so é and É stay distinct. Comparison happens after lowering, so '_' lands
// before the letters and a prefix sorts before the longer text.
TEST(AsciiCase, FoldsOnlyAsciiLetters) {
    EXPECT_EQ(AsciiUppered(u"foo \u00e9 Bar"), u"FOO \u00e9 BAR");
    EXPECT_TRUE(EqualsAsciiNoCase(u"Foo Editor", u"FOO EDITOR"));
    EXPECT_FALSE(EqualsAsciiNoCase(u"\u00e9", u"\u00c9"));
    EXPECT_LT(CompareAsciiNoCase(u"_x", u"Bx"), 0);  // '_' (0x5F) < 'b' (0x62) once lowered
    EXPECT_LT(CompareAsciiNoCase(u"ab", u"abc"), 0);
    EXPECT_EQ(FindAsciiNoCase(u"hklm\\hkey_current_user\\x", u"HKEY_CURRENT_USER"), 5u);
}

struct CodePageCase {
    const char* locale;
    std::u16string text;
    std::string bytes;
};

TEST(CodePage, ConvertsWithTheLocaleCharsetAndMarksWhatItCannotHold) {
    const CodePageCase cases[] = {
        {"C.UTF-8", u"Caf\u00e9 \u4e2d", "Caf\xc3\xa9 \xe4\xb8\xad"},
        {"C", u"Caf\u00e9", "Caf?"},
        {"C", u"a\U0001F600b", "a?b"},
    };
    for (const auto& c : cases) {
        test::ScratchEnv env(c.locale);
        EXPECT_EQ(ToLocaleCodePage(c.text), c.bytes) << c.locale;
    }
}

// é fits ISO-8859-1 as byte 0xE9, while 中 does not and must come out as '?'.
TEST(CodePage, UsesLatin1WhenTheLocaleSaysSo) {
    test::ScratchEnv env("C.UTF-8");
    if (!std::setlocale(LC_ALL, "en_US.ISO-8859-1") && !std::setlocale(LC_ALL, "en_US")) {
        GTEST_SKIP() << "no ISO-8859-1 locale installed";
    }
    EXPECT_EQ(ToLocaleCodePage(u"Caf\u00e9 \u4e2d"), "Caf\xe9 ?");
    EXPECT_EQ(FromLocaleCodePage("Caf\xe9"), u"Caf\u00e9");
}

// Each byte is XORed with key[i % 31] and the low byte of i. At index 299 this gives 299 % 31 =
// 20, which is 'k', and 299 & 0xFF = 43. Running the scramble a second time must restore all 300
// zero bytes.
TEST(Scramble, IsItsOwnInverseAndMixesKeyAndIndex) {
    const std::string key = "0123456789abcdefghijklmnopqrstu";
    ASSERT_EQ(key.size(), 31u);
    std::string data(300, '\0');
    ScrambleInPlace(reinterpret_cast<unsigned char*>(data.data()), data.size(), key);
    // A zero byte scrambles to key[i % 31] ^ (i & 0xFF).
    EXPECT_EQ(static_cast<unsigned char>(data[299]),
              static_cast<unsigned char>(key[299 % 31]) ^ (299 & 0xFF));
    ScrambleInPlace(reinterpret_cast<unsigned char*>(data.data()), data.size(), key);
    EXPECT_EQ(data, std::string(300, '\0'));
}

}  // namespace
}  // namespace updrift
