// File rules against a real prefix layout: folders below Program Files or from a variable,
// wildcards expanded depth first in listing order, names from the rule or the file.
#include "detection/file_detector.h"

#include <gtest/gtest.h>

#include "core/code_page.h"
#include "core/text.h"
#include "detection/detection_prefix.h"
#include "detection/shell_icon.h"
#include "detection/version_info.h"

namespace updrift {
namespace {

namespace fs = std::filesystem;

// The machine hive gives the Program Files folder, a windir that refers to %SystemRoot% and a
// TOOLS variable. Folder rules can then resolve both below Program Files and through environment
// variables.
constexpr const char* kMachineHive = R"([Software\\Microsoft\\Windows\\CurrentVersion] 0
"ProgramFilesDir"="C:\\Program Files"

[Software\\Microsoft\\Windows NT\\CurrentVersion] 0
"SystemRoot"="C:\\windows"

[System\\CurrentControlSet\\Control\\Session Manager\\Environment] 0
"windir"=str(2):"%SystemRoot%"
"TOOLS"="C:\\Tools"
)";

// Each test gets a fresh scratch environment and prefix. env_ is declared before prefix_, so it is
// built first, which matters because prefix_ keeps a reference to it.
class FileDetectorTest : public ::testing::Test {
protected:
    // PlacePe builds PE files with windres, so every test stops here without it. The hive is
    // written before any detector call reads it.
    void SetUp() override {
        ASSERT_TRUE(test::WindresAvailable()) << "binutils-mingw-w64 needed";
        prefix_.WriteMachineHive(kMachineHive);
    }
    // Returns the single stored record, or null when there are none or several, so
    // ASSERT_TRUE(Only()) also checks the count.
    const DetectedProgram* Only() const {
        return store_.detectedPrograms.size() == 1 ? store_.detectedPrograms.begin()->second.get()
                                                   : nullptr;
    }

    test::ScratchEnv env_;
    test::DetectionPrefix prefix_{env_};
    ProgramStore store_;
};

// One PE file goes to four places, one of them a folder literally named "%NOPE%".
TEST_F(FileDetectorTest, WhereTheFolderIsLookedFor) {
    prefix_.PlacePe("version_full", prefix_.ProgramFiles() / "Vendor" / "App" / "app.exe");
    prefix_.PlacePe("version_full", prefix_.DriveC() / "windows" / "system32" / "tool.dll");
    prefix_.PlacePe("version_full", prefix_.DriveC() / "Tools" / "app.exe");
    prefix_.PlacePe("version_full", prefix_.ProgramFiles() / "%NOPE%" / "App" / "app.exe");
    struct Case {
        const char* folder;
        const char* name;
        int found;
    };
    // The %SystemRoot% row asks for app.exe, which exists only elsewhere, so it finds nothing
    // whether or not that variable expands.
    const Case cases[] = {
        {"Vendor\\App", "app.exe", 1},          // below Program Files
        {"VENDOR\\app", "APP.EXE", 1},          // any case
        {"%windir%\\system32", "tool.dll", 1},  // a variable: taken as it expands
        {"%WINDIR%\\System32", "TOOL.DLL", 1},
        {"%TOOLS%", "app.exe", 1},
        {"C:\\Tools", "app.exe", 0},    // no variable: not at its absolute place
        {"%NOPE%\\App", "app.exe", 1},  // undefined: unchanged, so below Program Files
        {"%SystemRoot%\\system32", "app.exe", 0},
        {"Vendor\\Missing", "app.exe", 0},
        {"Vendor", "App", 0},  // a folder is not a match
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " | " + c.name);
        // A fresh store for each row lets the number of stored records be checked against the
        // returned count.
        ProgramStore store;
        EXPECT_EQ(DetectByFile("", "", store, c.folder, c.name), c.found);
        EXPECT_EQ(store.detectedPrograms.size(), static_cast<std::size_t>(c.found));
    }
}

TEST_F(FileDetectorTest, RecordTakesTheFilesNamesAndVersion) {
    prefix_.PlacePe("version_full", prefix_.ProgramFiles() / "Vendor" / "App" / "app.exe");
    ASSERT_EQ(DetectByFile("", "", store_, "Vendor\\App", "app.exe"), 1);
    const DetectedProgram* record = Only();
    ASSERT_TRUE(record);
    // The store key is the product name in upper case, here taken from the file's "Road Runner".
    EXPECT_EQ(store_.detectedPrograms.begin()->first, u"ROAD RUNNER");
    EXPECT_EQ(record->kind, KIND_FILE);
    EXPECT_EQ(record->productName, u"Road Runner");
    EXPECT_EQ(record->publisher, u"Acme Corporation");
    EXPECT_EQ(record->version, u"1.2.3.4");
    ASSERT_TRUE(record->icon);
    // The version_full file carries no icon group, so the record gets the default program icon id.
    EXPECT_EQ(record->icon->resourceId, IDI_PROGRAM_DEFAULT);  // the file has no icon
}

// The rule's product name loses its surrounding spaces and tab, while the rule's publisher keeps
// its padding. The version still comes from the file.
TEST_F(FileDetectorTest, RuleNamesWinAndOnlyTheProductNameIsTrimmed) {
    prefix_.PlacePe("version_full", prefix_.ProgramFiles() / "Vendor" / "app.exe");
    ASSERT_EQ(DetectByFile("  Acme Pub  ", " \t Road Runner Pro  ", store_, "Vendor", "app.exe"),
              1);
    const DetectedProgram* record = Only();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->productName, u"Road Runner Pro");
    EXPECT_EQ(record->publisher, u"  Acme Pub  ");
    EXPECT_EQ(record->version, u"1.2.3.4");

    // The file's own product name is trimmed too; its icon is the file's first group.
    ProgramStore store;
    // The lookup below uses lower case, yet finds the record stored under the trimmed "Padded
    // Product".
    prefix_.PlacePe("app_with_icon", prefix_.ProgramFiles() / "Icons" / "app.exe");
    ASSERT_EQ(DetectByFile("", "", store, "Icons", "app.exe"), 1);
    const DetectedProgram* padded = FindDetected(store, u"padded product", false);
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->productName, u"Padded Product");
    EXPECT_EQ(padded->version, u"4.5.6.7");
    ASSERT_TRUE(padded->icon);
    EXPECT_EQ(padded->icon->resourceId, 0);
    EXPECT_EQ(padded->icon->width, 32);
}

// ReadVersionInfo gets the Windows path that reaches the placed file through the prefix's c: drive
// link.
TEST_F(FileDetectorTest, VersionResourcesOfEveryShape) {
    struct Case {
        const char* script;
        const char16_t* product;
        const char16_t* company;
        const char16_t* version;
    };
    const Case cases[] = {
        // Name only under the table's second pair; the first pair's company stays.
        {"version_second_pair", u"Second Pair Product", u"Erste Firma", u"2.0.0.17"},
        // No table: language 0409, code page 04E4.
        {"version_no_translation", u"Default Block Product", u"Default Block Company", u"3.1.4.1"},
        {"version_languages", u"English", u"", u"5.0.0.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const fs::path file = prefix_.ProgramFiles() / c.script / "app.exe";
        prefix_.PlacePe(c.script, file);
        const VersionInfoTexts texts =
            ReadVersionInfo(u"C:\\Program Files\\" + Utf8ToUtf16(c.script) + u"\\app.exe");
        EXPECT_EQ(texts.productName, c.product);
        EXPECT_EQ(texts.companyName, c.company);
        EXPECT_EQ(texts.fileVersion, c.version);
    }
    // A path with no file behind it gives all three texts empty rather than an error.
    const VersionInfoTexts missing = ReadVersionInfo(u"C:\\Program Files\\none.exe");
    EXPECT_TRUE(missing.productName.empty() && missing.companyName.empty() &&
                missing.fileVersion.empty());
}

TEST_F(FileDetectorTest, FileWithoutVersionResource) {
    prefix_.PlacePe("icon_only", prefix_.ProgramFiles() / "Plain" / "plain.exe");
    // The rule's name makes a record with empty publisher and version, and the file's icon.
    ASSERT_EQ(DetectByFile("", "Plain Tool", store_, "Plain", "plain.exe"), 1);
    const DetectedProgram* record = Only();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->productName, u"Plain Tool");
    EXPECT_TRUE(record->publisher.Empty());
    EXPECT_TRUE(record->version.Empty());
    ASSERT_TRUE(record->icon);
    EXPECT_EQ(record->icon->width, 32);

    // Without any product name the file still counts as found, but nothing is stored.
    ProgramStore empty;
    // With an empty or blank rule name and no name in the file, the return is still 1 but nothing
    // is stored. The count therefore reports files found, not records made.
    EXPECT_EQ(DetectByFile("Someone", "", empty, "Plain", "plain.exe"), 1);
    EXPECT_EQ(DetectByFile("Someone", "   ", empty, "Plain", "plain.exe"), 1);
    EXPECT_TRUE(empty.detectedPrograms.empty());
}

// The expected folder comes from the real directory listing, because listing order depends on the
// file system. "empty" lacks the file and "file-not-folder" is not a folder, so both must be
// skipped.
TEST_F(FileDetectorTest, LoneStarFolderTriesFoldersInListingOrder) {
    const fs::path vendor = prefix_.ProgramFiles() / "Vendor";
    // Every folder but "empty" holds the file; each holds a different product.
    prefix_.PlacePe("version_full", vendor / "one" / "bin" / "app.exe");
    prefix_.PlacePe("version_second_pair", vendor / "two" / "bin" / "app.exe");
    prefix_.PlacePe("version_no_translation", vendor / "three" / "bin" / "app.exe");
    fs::create_directories(vendor / "empty" / "bin");
    test::WriteFileBytes(vendor / "file-not-folder", "x");

    // The first listed entry that holds bin/app.exe is the one both calls below must take.
    std::string first;
    for (const auto& name : test::DetectionPrefix::DiskOrder(vendor)) {
        if (fs::exists(vendor / name / "bin" / "app.exe")) {
            first = name;
            break;
        }
    }
    std::u16string found;
    // found receives the full path of the first match in depth-first listing order.
    ASSERT_EQ(FindFirstMatch(u"C:\\Program Files\\Vendor\\*\\bin\\app.exe", found), 1);
    EXPECT_EQ(found, u"C:\\Program Files\\Vendor\\" + Utf8ToUtf16(first) + u"\\bin\\app.exe");

    // A lone "*" folder in a rule expands the same way, so the record's version must be that of
    // the file FindFirstMatch found.
    ASSERT_EQ(DetectByFile("", "Chosen", store_, "Vendor\\*", "bin\\app.exe"), 1);
    ASSERT_TRUE(Only());
    const VersionInfoTexts expected = ReadVersionInfo(found);
    EXPECT_EQ(Only()->version.View(), expected.fileVersion);
}

// '*' and '?' match within one component and the literal parts match in any case. In the returned
// path, literal folder components keep the pattern's text, while wildcard components and the file
// name take their spelling on disk.
TEST_F(FileDetectorTest, WildcardNamesAndComponents) {
    const fs::path app = prefix_.ProgramFiles() / "Vendor" / "App";
    // app_data.exe is a folder that fits app*.exe. It must be passed over, because only files
    // count as matches.
    fs::create_directories(app / "app_data.exe");  // a folder that matches the name
    prefix_.PlacePe("version_full", app / "App1.EXE");
    prefix_.PlacePe("version_full", prefix_.ProgramFiles() / "Vendor" / "Suite" / "v2" / "Run.exe");
    // v10 has two characters after 'v', so it does not fit v? and only v2 can match.
    fs::create_directories(prefix_.ProgramFiles() / "Vendor" / "Suite" / "v10");
    fs::create_directories(prefix_.ProgramFiles() / "Other" / "data");

    struct Case {
        std::u16string pattern;
        std::u16string found;  // empty: no match
    };
    const Case cases[] = {
        {u"C:\\Program Files\\Vendor\\App\\app*.exe", u"C:\\Program Files\\Vendor\\App\\App1.EXE"},
        {u"c:\\program files\\vendor\\*\\v?\\run.exe",
         u"c:\\program files\\vendor\\Suite\\v2\\Run.exe"},
        {u"C:\\Program Files\\V*\\S*\\v?\\*.exe", u"C:\\Program Files\\Vendor\\Suite\\v2\\Run.exe"},
        {u"C:\\Program Files\\Vendor\\App", u""},  // only a folder
        {u"C:\\Program Files\\Other\\*", u""},     // only folders
        {u"C:\\Program Files\\Other\\d?ta", u""},
        {u"C:\\Program Files\\*\\*\\*\\*\\*\\nothing.exe", u""},
        {u"C:\\Program Files\\Vendor\\App\\", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.pattern));
        // Only rows with a match compare found; on a miss its content is not checked.
        std::u16string found = u"unchanged";
        EXPECT_EQ(FindFirstMatch(c.pattern, found), c.found.empty() ? 0 : 1);
        if (!c.found.empty()) {
            EXPECT_EQ(found, c.found);
        }
    }
    // Rule file names may carry wildcards too. The match in Vendor\App gives the version_full
    // record.
    ASSERT_EQ(DetectByFile("", "", store_, "Vendor\\App", "app*.exe"), 1);
    ASSERT_TRUE(FindDetected(store_, u"Road Runner", false));
}

TEST_F(FileDetectorTest, LengthLimitsAndStop) {
    prefix_.PlacePe("version_full", prefix_.ProgramFiles() / "Vendor" / "app.exe");
    // A folder that names the file through a very long path fails instead of being cut to
    // something else.
    std::string deep = "Vendor";
    // Each "\\." adds two characters, so 600 of them make the folder text 1206 characters long.
    // Its first 900 characters still resolve to Vendor and find app.exe, but the full text must
    // give 0.
    for (int i = 0; i < 600; ++i) deep += "\\.";
    EXPECT_EQ(DetectByFile("", "", store_, deep.substr(0, 900), "app.exe"), 1);
    EXPECT_EQ(DetectByFile("", "", store_, deep, "app.exe"), 0);
    // A name with 1100 stars in front of app.exe is likewise refused with 0 rather than cut.
    EXPECT_EQ(DetectByFile("", "", store_, "Vendor", std::string(1100, '*') + "app.exe"), 0);

    std::u16string found;
    // A pattern of about a thousand stars passed directly to FindFirstMatch also gives 0.
    EXPECT_EQ(FindFirstMatch(u"C:\\Program Files\\Vendor\\" + std::u16string(1000, u'*'), found),
              0);
    // A stop flag that is already set makes both calls return 0 and store nothing, even though
    // matches exist.
    StopFlag stop{true};
    EXPECT_EQ(FindFirstMatch(u"C:\\Program Files\\Vendor\\*.exe", found, &stop), 0);
    ProgramStore stopped;
    EXPECT_EQ(DetectByFile("", "", stopped, "Vendor", "*.exe", &stop), 0);
    EXPECT_TRUE(stopped.detectedPrograms.empty());
}

// Vendor\app.exe lies under C:\Apps rather than the hive's Program Files, so it is found only when
// the caller passes that folder.
TEST_F(FileDetectorTest, ProgramFilesFolderGivenByTheCaller) {
    prefix_.PlacePe("version_full", prefix_.DriveC() / "Apps" / "Vendor" / "app.exe");
    EXPECT_EQ(DetectByFile("", "", store_, "Vendor", "app.exe"), 0);
    EXPECT_EQ(DetectByFile("", "", store_, "Vendor", "app.exe", nullptr, u"C:\\Apps"), 1);
}

// The rule texts are bytes in the locale code page: in ISO-8859-1, 0xE9 is é and 0xE8 is è. The
// folder itself is created with the UTF-8 bytes of its name.
TEST_F(FileDetectorTest, RuleTextsComeInTheLocaleCodePage) {
    test::ScratchEnv latin1("en_US.ISO-8859-1");
    if (LocaleCodePageName() != "ISO-8859-1")
        GTEST_SKIP() << "no ISO-8859-1 locale";
    // The new ScratchEnv has WINEPREFIX pointed back at the fixture's prefix, so the hive and the
    // placed file are still reached.
    latin1.Set("WINEPREFIX", env_.Prefix().string());
    prefix_.PlacePe("version_full", prefix_.ProgramFiles() / "Caf\xc3\xa9" / "app.exe");
    ASSERT_EQ(DetectByFile("Soci\xe9t\xe9", "Caf\xe9 Cr\xe8me", store_, "Caf\xe9", "app.exe"), 1);
    ASSERT_TRUE(Only());
    EXPECT_EQ(Only()->productName, u"Caf\u00e9 Cr\u00e8me");
    EXPECT_EQ(Only()->publisher, u"Soci\u00e9t\u00e9");
}

}  // namespace
}  // namespace updrift
