/*
 * Checks that %NAME% references are expanded from the registry files of the Wine prefix the
 * fixture installs. The sources covered are the system folders, the machine's environment key, and
 * the session and user values. Each TEST_F gets a new fixture object, so every test starts from a
 * fresh ScratchEnv with the prefix files written by InstallWineFixtures. Some tests then rewrite
 * system.reg or user.reg, or point WINEPREFIX at a missing folder, and expect the next call to see
 * the change. Unknown names, unclosed references and a missing prefix all leave the text exactly
 * as written.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "prefix_fixture.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

using test::ScratchEnv;

// gtest builds a new EnvironmentTest for every test and runs SetUp before its body, so edits one
// test makes to the prefix files never reach another.
class EnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override { test::InstallWineFixtures(env_); }
    ScratchEnv env_;
};

// One input string and the full string expected back; the input is printed as UTF-8 when a case
// fails.
struct ExpansionCase {
    std::u16string input;
    std::u16string expected;
};

TEST_F(EnvironmentTest, ExpandsThePrefixVariables) {
    const ExpansionCase cases[] = {
        // Folders of the system, from the machine's settings.
        {u"%ProgramFiles%\\Vendor\\App", u"C:\\Program Files\\Vendor\\App"},
        {u"%ProgramFiles(x86)%", u"C:\\Program Files (x86)"},
        {u"%ProgramW6432%", u"C:\\Program Files"},
        {u"%CommonProgramFiles%", u"C:\\Program Files\\Common Files"},
        {u"%CommonProgramFiles(x86)%", u"C:\\Program Files (x86)\\Common Files"},
        {u"%SystemRoot%\\system32", u"C:\\windows\\system32"},
        {u"%SystemDrive%\\", u"C:\\"},
        {u"%ALLUSERSPROFILE%", u"C:\\ProgramData"},
        {u"%ProgramData%", u"C:\\ProgramData"},
        {u"%PUBLIC%", u"C:\\users\\Public"},
        {u"%COMPUTERNAME%", u"VM"},
        // The machine's environment key; its REG_EXPAND_SZ values come expanded.
        {u"%windir%\\notepad.exe", u"C:\\windows\\notepad.exe"},
        {u"%ComSpec%", u"C:\\windows\\system32\\cmd.exe"},
        {u"%OS%", u"Windows_NT"},
        // The session and the user: TEMP of the user wins over the machine's.
        {u"%USERPROFILE%", u"C:\\users\\root"},
        {u"%APPDATA%\\Vendor", u"C:\\users\\root\\AppData\\Roaming\\Vendor"},
        {u"%LOCALAPPDATA%", u"C:\\users\\root\\AppData\\Local"},
        {u"%HOMEDRIVE%%HOMEPATH%", u"C:\\users\\root"},
        {u"%TEMP%", u"C:\\users\\root\\Temp"},
        {u"%PATH%",
         u"C:\\windows\\system32;C:\\windows;C:\\windows\\system32\\wbem;"
         u"C:\\windows\\system32\\WindowsPowershell\\v1.0;C:\\users\\root\\bin"},
    };
    // EXPECT rather than ASSERT, so every failing case is reported, not just the first.
    for (const auto& c : cases) {
        EXPECT_EQ(ExpandEnvironmentStrings(c.input), c.expected) << Utf16ToUtf8(c.input);
    }
}

TEST_F(EnvironmentTest, NamesMatchWithoutRegardToCaseAndUnknownOnesStay) {
    // Trace of "%NoSuch%windir%": %NoSuch% is unknown, so its text is kept and its closing % is
    // reused to open %windir%, giving "%NoSuch" plus "C:\windows". In "a%%windir%" the empty name
    // between "%%" is no variable, so one % is kept and the second opens %windir%.
    const ExpansionCase cases[] = {
        {u"%PROGRAMFILES%", u"C:\\Program Files"},
        {u"%programfiles%", u"C:\\Program Files"},
        {u"%WinDir%", u"C:\\windows"},
        {u"%NoSuchVariable%\\App", u"%NoSuchVariable%\\App"},
        {u"%NoSuch%windir%", u"%NoSuchC:\\windows"},  // the unknown name's "%" opens the next
        {u"100% sure", u"100% sure"},
        {u"%%", u"%%"},
        {u"%", u"%"},
        {u"a%%windir%", u"a%C:\\windows"},
        {u"%windir", u"%windir"},
        {u"", u""},
        // A value is substituted once: text that looks like a variable inside it stays.
        {u"%Literal%", u"%windir%\\lit"},
        {u"%SystemRoot%%SystemRoot%", u"C:\\windowsC:\\windows"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExpandEnvironmentStrings(c.input), c.expected) << Utf16ToUtf8(c.input);
    }
}

// The name is matched without regard to case ("systemroot"), and an unknown name returns false;
// value is not checked after the failed lookup.
TEST_F(EnvironmentTest, LooksUpSingleVariables) {
    std::u16string value;
    ASSERT_TRUE(GetPrefixEnvironmentVariable(u"systemroot", value));
    EXPECT_EQ(value, u"C:\\windows");
    EXPECT_FALSE(GetPrefixEnvironmentVariable(u"NoSuchVariable", value));
}

// The first and last checks expect the same path for different reasons: first it is read from the
// prefix, and last it is the default used once system.reg is gone.
TEST_F(EnvironmentTest, ProgramFilesComesFromThePrefixElseTheDefault) {
    EXPECT_EQ(ProgramFilesDirectory(), u"C:\\Program Files");

    // The .reg text doubles every backslash, and this exact line must be in the fixture, because
    // find's result is passed straight to replace.
    std::string system = test::ReadFileBytes(env_.Prefix() / "system.reg");
    const std::string original = "\"ProgramFilesDir\"=\"C:\\\\Program Files\"";
    system.replace(system.find(original), original.size(), "\"ProgramFilesDir\"=\"D:\\\\Apps\"");
    test::WriteFileBytes(env_.Prefix() / "system.reg", system);
    EXPECT_EQ(ProgramFilesDirectory(), u"D:\\Apps");
    // Expansion of %ProgramFiles% follows the edited registry value, not only
    // ProgramFilesDirectory.
    EXPECT_EQ(ExpandEnvironmentStrings(u"%ProgramFiles%\\x"), u"D:\\Apps\\x");

    std::filesystem::remove(env_.Prefix() / "system.reg");
    EXPECT_EQ(ProgramFilesDirectory(), u"C:\\Program Files");
}

TEST_F(EnvironmentTest, WithoutAPrefixNothingExpands) {
    // WINEPREFIX is pointed at a folder under the scratch root that is never created.
    env_.Set("WINEPREFIX", (env_.Root() / "missing").string());
    EXPECT_EQ(ExpandEnvironmentStrings(u"%ProgramFiles%\\App"), u"%ProgramFiles%\\App");
    EXPECT_EQ(ExpandEnvironmentStrings(u"%SystemRoot%"), u"%SystemRoot%");
    EXPECT_EQ(ProgramFilesDirectory(), u"C:\\Program Files");
}

TEST_F(EnvironmentTest, ProfileVariablesAreDerivedWhenTheSessionKeyIsMissing) {
    // Newer Wine keeps "Volatile Environment" out of user.reg: fall back to the profile folders.
    std::string user = test::ReadFileBytes(env_.Prefix() / "user.reg");
    // erase with one argument drops everything from the section header to the end of the text,
    // including any sections that follow it.
    user.erase(user.find("\n[Volatile Environment]"));
    user += "\n";
    test::WriteFileBytes(env_.Prefix() / "user.reg", user);
    // With the session key gone, USER names the profile, so USERPROFILE, HOMEPATH and PATH's last
    // entry use alice. APPDATA still shows root, so it is taken from another source than the
    // derived profile.
    env_.Set("USER", "alice");
    EXPECT_EQ(ExpandEnvironmentStrings(u"%USERPROFILE%"), u"C:\\users\\alice");
    EXPECT_EQ(ExpandEnvironmentStrings(u"%HOMEDRIVE%|%HOMEPATH%"), u"C:|\\users\\alice");
    EXPECT_EQ(ExpandEnvironmentStrings(u"%APPDATA%"), u"C:\\users\\root\\AppData\\Roaming");
    // 19 is the length of "C:\windows\system32", the first PATH entry.
    EXPECT_EQ(ExpandEnvironmentStrings(u"%PATH%").substr(0, 19), u"C:\\windows\\system32");
    EXPECT_TRUE(ExpandEnvironmentStrings(u"%PATH%").ends_with(u";C:\\users\\alice\\bin"));
}

}  // namespace
}  // namespace updrift
