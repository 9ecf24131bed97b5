/*
 * Checks the scan report encoder against a golden XML text under three locales, along with the
 * hide-list splitter and the debug-copy helpers. RichReport fills settings, detected programs and
 * an installed inventory with markup characters and non-ASCII names, and Encode hands them to
 * BuildEncodedScanReport with an OS name and an empty code. kRichGolden marks each non-ASCII
 * character with a placeholder. RichGolden fills those placeholders with the bytes each locale is
 * expected to produce, so one text serves every locale test. ScratchEnv gives each test its own
 * environment and, where one is named, its locale.
 */
#include "tracking/scan_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "core/code_page.h"
#include "core/text.h"
#include "detection/inventory.h"
#include "detection/program_store.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

namespace fs = std::filesystem;
using test::ScratchEnv;

// Fills only the three fields the report writes; every other field keeps its default.
InstalledProgram Installed(std::u16string_view name, std::u16string_view publisher,
                           std::u16string_view version) {
    InstalledProgram program;
    program.displayName = name;
    program.publisher = publisher;
    program.displayVersion = version;
    return program;
}

// The next search starts after the inserted value, so a value that itself contains the token is
// not scanned again. For example, Replaced("{e}x{e}", "{e}", "?") gives "?x?".
std::string Replaced(std::string text, const std::string& token, const std::string& value) {
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
        text.replace(at, token.size(), value);
        at += value.size();
    }
    return text;
}

// Names with markup characters and with characters that not every code page holds.
struct RichReport {
    std::unique_ptr<AppSettings> settings = std::make_unique<AppSettings>();
    ProgramStore store;
    InstalledInventory inventory;

    RichReport() {
        settings->ShowAll = 1;
        settings->HideBeta = 0;
        settings->ShowDetail = 1;
        settings->HideId = u"|12|34|";
        // Only texts with a bar on each side are hidden programs, so the golden text lists "Foo &
        // Bar" and "Café" but neither the empty entries nor "trailing".
        settings->HideProg = u"||Foo & Bar||Caf\u00e9|trailing";
        // The golden text lists these as Café Editor, Mid, Zeta, which is not the order they are
        // put in.
        PutDetected(store, KIND_REG, u"Zeta <Tool>", u"Z & Co", u"2.0", nullptr);
        PutDetected(store, KIND_FILE, u"Caf\u00e9 Editor", u"\u00c9ditions \"Sons\"", u"1.0",
                    nullptr);
        PutDetected(store, 3, u"Mid", u"", u"", nullptr);  // any kind but a file is "reg"
        // Unlike the store, the inventory appears in the golden text in the order it was filled:
        // Zulu before Résumé.
        inventory.push_back(Installed(u"Zulu & <Co>", u"", u"1.0"));
        inventory.push_back(Installed(u"R\u00e9sum\u00e9", u"Smile \U0001F600", u"3.1"));
    }

    // The empty code is written as code="00-00-00-00-00-00" in the golden text, and the é in the
    // OS name tests conversion inside an attribute.
    std::string Encode(std::uint32_t elapsed) const {
        return BuildEncodedScanReport({*settings, store, inventory, u"Windows 7 \u00e9dition", ""},
                                      elapsed);
    }
};

// {e}, {E}: é and É as the code page lets them through; {smile}: U+1F600 likewise.
constexpr char kRichGolden[] =
    "\xEF\xBB\xBF"
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
    "<up_drift_scan>\n"
    "    <client scan_time=\"812\" version=\"1.1.0\" />\n"
    "    <system system=\"Windows 7 {e}dition\" code=\"00-00-00-00-00-00\" />\n"
    "    <setting show_all_programs=\"1\" hide_beta_versions=\"0\" "
    "show_detailed_program_info=\"1\" />\n"
    "    <app_scan_info>\n"
    "        <item>\n"
    "            <file>\n"
    "                <product_name>Caf{e} Editor</product_name>\n"
    "                <publisher>{E}ditions &quot;Sons&quot;</publisher>\n"
    "                <version>1.0</version>\n"
    "            </file>\n"
    "        </item>\n"
    "        <item>\n"
    "            <reg>\n"
    "                <product_name>Mid</product_name>\n"
    "                <publisher></publisher>\n"
    "                <version></version>\n"
    "            </reg>\n"
    "        </item>\n"
    "        <item>\n"
    "            <reg>\n"
    "                <product_name>Zeta &lt;Tool&gt;</product_name>\n"
    "                <publisher>Z &amp; Co</publisher>\n"
    "                <version>2.0</version>\n"
    "            </reg>\n"
    "        </item>\n"
    "    </app_scan_info>\n"
    "    <app_reg_info>\n"
    "        <item>\n"
    "            <product_name>Zulu &amp; &lt;Co&gt;</product_name>\n"
    "            <publisher></publisher>\n"
    "            <version>1.0</version>\n"
    "        </item>\n"
    "        <item>\n"
    "            <product_name>R{e}sum{e}</product_name>\n"
    "            <publisher>Smile {smile}</publisher>\n"
    "            <version>3.1</version>\n"
    "        </item>\n"
    "    </app_reg_info>\n"
    "    <app_hide_id>\n"
    "        <item>\n"
    "            <id>12</id>\n"
    "            <id>34</id>\n"
    "        </item>\n"
    "    </app_hide_id>\n"
    "    <app_hide_program>\n"
    "        <item>\n"
    "            <product_name>Foo &amp; Bar</product_name>\n"
    "            <product_name>Caf{e}</product_name>\n"
    "        </item>\n"
    "    </app_hide_program>\n"
    "</up_drift_scan>\n";

// The replacement values contain no braces, so a later pass never touches what an earlier pass
// inserted.
std::string RichGolden(const std::string& e, const std::string& upperE, const std::string& smile) {
    return Replaced(Replaced(Replaced(kRichGolden, "{e}", e), "{E}", upperE), "{smile}", smile);
}

// Under the C locale every non-ASCII character becomes a single "?", and this includes U+1F600,
// which takes two UTF-16 units.
TEST(ScanReport, UnderAnAsciiLocaleForeignCharactersArriveAsQuestionMarks) {
    ScratchEnv env("C");
    EXPECT_EQ(RichReport().Encode(812), RichGolden("?", "?", "?"));
}

TEST(ScanReport, UnderAUtf8LocaleEveryCharacterSurvives) {
    ScratchEnv env("C.UTF-8");
    // These are the UTF-8 encodings of é, É and U+1F600, so nothing is lost.
    EXPECT_EQ(RichReport().Encode(812), RichGolden("\xC3\xA9", "\xC3\x89", "\xF0\x9F\x98\x80"));
}

// é and É exist in Latin-1 and come out as UTF-8, while U+1F600 does not exist there and becomes
// "?". The test is skipped when the system cannot switch to that locale.
TEST(ScanReport, UnderALatin1LocaleTheBodyIsStillUtf8) {
    ScratchEnv env("en_US.ISO-8859-1");
    if (LocaleCodePageName() != "ISO-8859-1") {
        GTEST_SKIP() << "no Latin-1 locale here (scripts/make-test-locales.sh makes one)";
    }
    EXPECT_EQ(RichReport().Encode(812), RichGolden("\xC3\xA9", "\xC3\x89", "?"));
}

// Default settings write every flag as 0, and empty collections give self-closed elements. Each
// hide list still wraps its empty contents in one <item />.
TEST(ScanReport, EmptyStoreInventoryAndListsStillGiveEveryElement) {
    ScratchEnv env;
    auto settings = std::make_unique<AppSettings>();
    ProgramStore store;
    InstalledInventory inventory;
    // The time is written unsigned: a long-running session's tick difference stays positive.
    const std::string report = BuildEncodedScanReport(
        {*settings, store, inventory, u"", "0A-1B-2C-3D-4E-5F"}, 4000000000u);
    // 4000000000 is larger than the biggest signed 32-bit value (2147483647) but still fits in 32
    // unsigned bits.
    EXPECT_EQ(report,
              "\xEF\xBB\xBF"
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
              "<up_drift_scan>\n"
              "    <client scan_time=\"4000000000\" version=\"1.1.0\" />\n"
              "    <system system=\"\" code=\"0A-1B-2C-3D-4E-5F\" />\n"
              "    <setting show_all_programs=\"0\" hide_beta_versions=\"0\" "
              "show_detailed_program_info=\"0\" />\n"
              "    <app_scan_info />\n"
              "    <app_reg_info />\n"
              "    <app_hide_id>\n"
              "        <item />\n"
              "    </app_hide_id>\n"
              "    <app_hide_program>\n"
              "        <item />\n"
              "    </app_hide_program>\n"
              "</up_drift_scan>\n");
}

// A text counts only when a bar stands on both sides of it. Empty texts are dropped and spaces are
// kept, so "12|34" and "lead" and "tail" give nothing.
TEST(ScanReport, HideListsYieldOnlyTextsBetweenBars) {
    ScratchEnv env;
    struct Case {
        std::u16string list;
        std::vector<std::u16string> entries;
    };
    const Case cases[] = {
        {u"|12|34|", {u"12", u"34"}},
        {u"||12||", {u"12"}},
        {u"12|34", {}},
        {u"|", {}},
        {u"", {}},
        {u"||||", {}},
        {u"lead|a|b|tail", {u"a", u"b"}},
        {u"| a b |x y|", {u" a b ", u"x y"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitHideList(c.list), c.entries) << Utf16ToUtf8(c.list);
    }
}

// A trailing slash and a symbolic link to a folder both count as existing folders. A regular file
// named debug, a missing path and an empty path do not.
TEST(DebugCopy, OnlyAnExistingFolderSwitchesCopiesOn) {
    ScratchEnv env;
    const fs::path folder = env.Root() / "app" / "debug";
    fs::create_directories(folder);
    test::WriteFileBytes(env.Root() / "other" / "debug", "not a folder");
    fs::create_directory_symlink(folder, env.Root() / "linked");
    struct Case {
        fs::path path;
        std::string suffix;
        bool expected;
    };
    const Case cases[] = {
        {folder, "", true},
        {folder, "/", true},
        {env.Root() / "linked", "", true},
        {env.Root() / "other" / "debug", "", false},
        {env.Root() / "missing" / "debug", "", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        // The suffix is joined to the string, not the path, so the trailing slash reaches
        // IsExistingDirectory exactly as written.
        const std::string path = c.path.string() + c.suffix;
        EXPECT_EQ(IsExistingDirectory(Utf8ToUtf16(path)), c.expected) << path;
    }
}

TEST(DebugCopy, WritesTheEncodedBytesAndReplacesAnEarlierCopy) {
    ScratchEnv env;
    const fs::path folder = env.Root() / "debug";
    fs::create_directories(folder);
    const std::u16string dir = Utf8ToUtf16(folder.string());
    // The earlier copy is 5000 bytes, longer than the report. The byte-for-byte comparison
    // therefore shows the file is replaced whole and not overwritten in place with an old tail
    // left behind.
    test::WriteFileBytes(folder / "up_drift_scan.xml", std::string(5000, 'x'));

    const std::string report = RichReport().Encode(1);
    EXPECT_TRUE(WriteDebugCopy(dir, kReportCopyName, report));
    EXPECT_EQ(test::ReadFileBytes(folder / "up_drift_scan.xml"), report);
    // The copy starts with the UTF-8 byte order mark, just as the encoded report does.
    EXPECT_EQ(report.substr(0, 3), "\xEF\xBB\xBF");

    // A copy that cannot be made is only reported to the caller, which ignores it.
    EXPECT_FALSE(
        WriteDebugCopy(Utf8ToUtf16((env.Root() / "missing").string()), kReportCopyName, report));
}

}  // namespace
}  // namespace updrift
