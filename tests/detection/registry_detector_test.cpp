// Registry rules against hive files on disk: which root a key path names, how a value's bytes
// become the version, and where the icon comes from.
#include "detection/registry_detector.h"

#include <gtest/gtest.h>

#include "core/code_page.h"
#include "core/text.h"
#include "detection/detection_prefix.h"
#include "detection/shell_icon.h"

namespace updrift {
namespace {

// Builds the long value texts that probe the size limit of a registry read.
std::string Repeated(char c, std::size_t count) {
    return std::string(count, c);
}

// Each test gets a scratch prefix with an app binary under Program Files, plus a machine hive and
// a user hive written from text.
class RegistryDetectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::WindresAvailable()) << "binutils-mingw-w64 needed";
        // The binary gives the user hive's DisplayIcon a real file to take an icon from.
        prefix_.PlacePe("app_with_icon", prefix_.ProgramFiles() / "Vendor" / "app.exe");
        // Fits, OneTooMany and Long sit on either side of the read limit. The unrooted Vendor key
        // catches paths that name no root, and the HKEY_CURRENT_USER_Tools key puts the user
        // root's name inside a machine path.
        prefix_.WriteMachineHive(R"([SOFTWARE\\Vendor\\App] 0
"Version"="1.2.3-machine"
"DisplayIcon"="C:\\Program Files\\Vendor\\app.exe,0"
"Five"=dword:00000005
"Binary"=hex:41,00,42,00,00,00,43,00
"Multi"=hex(7):34,00,2e,00,30,00,00,00,35,00,00,00,00,00
"Expand"=str(2):"%SystemRoot%\\x"
"Long"=")" + Repeated('7', 1100) +
                                 R"("
"Fits"=")" + Repeated('8', 1022) +
                                 R"("
"OneTooMany"=")" + Repeated('9', 1023) +
                                 R"("

[Vendor\\App] 0
"Version"="no-root"

[SOFTWARE\\HKEY_CURRENT_USER_Tools\\App] 0
"Version"="machine-side"

[SOFTWARE\\Quiet] 0
"Version"="9"
)");
        // This Version differs from the machine one so a test can tell which hive was read. The
        // DisplayIcon path differs from the real file only in case and still yields the program's
        // own icon.
        prefix_.WriteUserHive(R"([Software\\Vendor\\App] 0
"Version"="2.0-user"
"DisplayIcon"="c:\\program files\\vendor\\APP.EXE"

[SOFTWARE\\HKEY_CURRENT_USER_Tools\\App] 0
"Version"="user-side"
)");
    }

    // env_ is declared first so that it is constructed before prefix_, which keeps a reference to
    // it.
    test::ScratchEnv env_;
    test::DetectionPrefix prefix_{env_};
};

TEST_F(RegistryDetectorTest, KeyPathNamesRootAndSubkey) {
    struct Case {
        const char* keyPath;
        const char* valueName;
        int result;
        std::u16string version;
    };
    const Case cases[] = {
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App", "Version", 1, u"1.2.3-machine"},
        {"HKEY_CURRENT_USER\\Software\\Vendor\\App", "Version", 1, u"2.0-user"},
        {"hkey_current_user\\software\\vendor\\app", "VERSION", 1, u"2.0-user"},
        // Only the full root name counts; an abbreviation means the machine.
        {"HKCU\\Software\\Vendor\\App", "Version", 1, u"1.2.3-machine"},
        // No root: the first component is taken as one and dropped.
        {"Software\\Vendor\\App", "Version", 1, u"no-root"},
        // The user's name anywhere in the path selects the user's hive.
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\HKEY_CURRENT_USER_Tools\\App", "Version", 1, u"user-side"},
        {"HKEY_LOCAL_MACHINE", "Version", 0, u""},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Missing", "Version", 0, u""},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App", "Missing", 0, u""},
        {"HKEY_CURRENT_USER\\Software\\Vendor\\App", "Five", 0, u""},
    };
    // A fresh store for each row, so a row cannot leave a record behind for the next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyPath);
        ProgramStore store;
        EXPECT_EQ(DetectByRegistry("Vendor Inc", c.keyPath, store, "Vendor App", c.valueName),
                  c.result);
        const DetectedProgram* record = FindDetected(store, u"VENDOR APP", false);
        ASSERT_EQ(record != nullptr, c.result == 1);
        if (record) {
            EXPECT_EQ(record->version.View(), c.version);
            EXPECT_EQ(record->kind, KIND_REG);
            EXPECT_EQ(record->publisher, u"Vendor Inc");
            EXPECT_EQ(record->productName, u"Vendor App");
        }
    }
}

// Whatever the registry type, the value's bytes are read as UTF-16 units up to the first zero and
// then cut to the 31-unit version field. A value too large for the read buffer detects nothing.
TEST_F(RegistryDetectorTest, ValueBytesAreTextWhateverTheType) {
    struct Case {
        const char* valueName;
        int result;
        std::u16string version;
    };
    const Case cases[] = {
        {"Five", 1, std::u16string(1, char16_t{5})},  // a DWORD of 5: one character, code 5
        {"Binary", 1, u"AB"},                         // up to the first zero unit
        {"Multi", 1, u"4.0"},
        {"Expand", 1, u"%SystemRoot%\\x"},            // not expanded
        {"Fits", 1, Utf8ToUtf16(Repeated('8', 31))},  // 2,046 bytes fit; the field keeps 31
        {"OneTooMany", 0, u""},                       // 2,048 bytes with the terminator
        {"Long", 0, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.valueName);
        ProgramStore store;
        // A record already in the store shows that a failed rule adds nothing and a good one adds
        // exactly one.
        PutDetected(store, KIND_FILE, u"Other", u"", u"1", nullptr);
        EXPECT_EQ(DetectByRegistry("V", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App", store, "App",
                                   c.valueName),
                  c.result);
        EXPECT_EQ(store.detectedPrograms.size(), c.result == 1 ? 2u : 1u);
        if (c.result == 1) {
            EXPECT_EQ(FindDetected(store, u"App", false)->version.View(), c.version);
        }
    }
}

TEST_F(RegistryDetectorTest, IconFromDisplayIconOrTheDefault) {
    ProgramStore store;
    // "path,0" is handed over whole, names no file, and so gives the default icon.
    ASSERT_EQ(DetectByRegistry("V", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App", store, "Machine",
                               "Version"),
              1);
    const DetectedProgram* machine = FindDetected(store, u"Machine", false);
    ASSERT_TRUE(machine && machine->icon);
    EXPECT_EQ(machine->icon->resourceId, IDI_PROGRAM_DEFAULT);

    // A plain path to the program gives its own icon.
    ASSERT_EQ(
        DetectByRegistry("V", "HKEY_CURRENT_USER\\Software\\Vendor\\App", store, "User", "Version"),
        1);
    const DetectedProgram* user = FindDetected(store, u"User", false);
    ASSERT_TRUE(user && user->icon);
    // resourceId 0 and width 32 mark an icon taken from the program's file rather than the
    // default.
    EXPECT_EQ(user->icon->resourceId, 0);
    EXPECT_EQ(user->icon->width, 32);

    // No DisplayIcon at all.
    ASSERT_EQ(
        DetectByRegistry("V", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quiet", store, "Quiet", "Version"), 1);
    EXPECT_EQ(FindDetected(store, u"Quiet", false)->icon->resourceId, IDI_PROGRAM_DEFAULT);

    // Each default icon is a handle of its own.
    EXPECT_NE(machine->icon, FindDetected(store, u"Quiet", false)->icon);
    EXPECT_EQ(GetShellIcon(u"C:\\Program Files\\Vendor\\app.exe,0"), nullptr);
    EXPECT_EQ(GetShellIcon(u"C:\\Program Files\\Vendor"), nullptr);
}

// Both rules name the same product in different case. The second one replaces the record,
// including its spelling, publisher and version.
TEST_F(RegistryDetectorTest, LaterRulesReplaceEarlierOnes) {
    ProgramStore store;
    ASSERT_EQ(DetectByRegistry("Reg Pub", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quiet", store, "Tool",
                               "Version"),
              1);
    ASSERT_EQ(DetectByRegistry("User Pub", "HKEY_CURRENT_USER\\Software\\Vendor\\App", store,
                               "TOOL", "Version"),
              1);
    ASSERT_EQ(store.detectedPrograms.size(), 1u);
    const DetectedProgram* record = FindDetected(store, u"tool", false);
    EXPECT_EQ(record->productName, u"TOOL");
    EXPECT_EQ(record->publisher, u"User Pub");
    EXPECT_EQ(record->version, u"2.0-user");
}

// WINEPREFIX points at a folder that does not exist, so no hive can be read.
TEST_F(RegistryDetectorTest, MissingPrefixFindsNothing) {
    env_.Set("WINEPREFIX", (env_.Root() / "nowhere").string());
    ProgramStore store;
    EXPECT_EQ(
        DetectByRegistry("V", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quiet", store, "Quiet", "Version"), 0);
    EXPECT_TRUE(store.detectedPrograms.empty());
}

// Rule texts are narrow strings in the locale's code page. Under ISO-8859-1 their bytes must
// become the matching UTF-16 characters, or the key path and value name will not match and the
// stored texts will differ.
TEST_F(RegistryDetectorTest, RuleTextsComeInTheLocaleCodePage) {
    test::ScratchEnv latin1("en_US.ISO-8859-1");
    if (LocaleCodePageName() != "ISO-8859-1")
        GTEST_SKIP() << "no ISO-8859-1 locale";
    // The new environment starts from scratch, so it is pointed at the fixture's prefix and config
    // folder to keep reading the same hives.
    latin1.Set("WINEPREFIX", env_.Prefix().string());
    latin1.Set("XDG_CONFIG_HOME", env_.ConfigHome().string());
    // Rewrites the machine hive with a key and a value whose names contain non-ASCII characters,
    // written as escapes in the hive text.
    prefix_.WriteMachineHive("[SOFTWARE\\\\Caf\\x00e9] 0\n\"Versi\\x00f3n\"=\"3.0\"\n");
    ProgramStore store;
    ASSERT_EQ(DetectByRegistry("Soci\xe9t\xe9", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Caf\xe9", store,
                               "Cr\xe8me", "Versi\xf3n"),
              1);
    const DetectedProgram* record = FindDetected(store, u"Cr\u00e8me", false);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->publisher, u"Soci\u00e9t\u00e9");
    EXPECT_EQ(record->version, u"3.0");
}

}  // namespace
}  // namespace updrift
