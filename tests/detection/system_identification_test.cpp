/*
 * Checks that the OS display name read from a prefix's system.reg follows the Windows version,
 * product type and arch recorded there, and that without a prefix the name comes back empty with
 * result 0. Each case writes an edited copy of the fixture hive into a fresh scratch environment
 * before calling GetOsDisplayName.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/text.h"
#include "detection/system_identification.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

namespace fs = std::filesystem;
using test::FixturePath;
using test::ReadFileBytes;
using test::ScratchEnv;
using test::WriteFileBytes;

// The version keys of a prefix that wineboot made (Wine reports Windows 7 SP1, workstation).
std::string FreshPrefixHive() {
    return ReadFileBytes(FixturePath("detection/fixtures/version/system.reg"));
}

// Replaces only the first match; a missing pattern fails the test, but the text is returned
// unchanged so the remaining cases still run.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(SystemIdentification, NameOfAPrefixFollowsItsVersionAndBitness) {
    struct Case {
        const char* what;
        std::string hive;
        std::string expected;
    };
    const std::string hive = FreshPrefixHive();
    ASSERT_FALSE(hive.empty());
    // Each case changes one value of the 64-bit hive. Version 6.2 must give an empty name.
    const Case cases[] = {
        {"64-bit prefix", hive, "Windows 7 64-bit"},
        {"32-bit prefix", Replaced(hive, "#arch=win64", "#arch=win32"), "Windows 7 32-bit"},
        {"newer workstation is not named",
         Replaced(hive, "\"CurrentVersion\"=\"6.1\"", "\"CurrentVersion\"=\"6.2\""), ""},
        {"server", Replaced(hive, "\"ProductType\"=\"WinNT\"", "\"ProductType\"=\"ServerNT\""),
         "Windows Server 2008"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchEnv env;
        WriteFileBytes(env.Prefix() / "system.reg", c.hive);
        // Seeding with "stale" proves the call overwrites the name, including with an empty one.
        std::u16string name = u"stale";
        // The result is 1 for every case with a prefix, even when the name is empty.
        EXPECT_EQ(GetOsDisplayName(name), 1);
        EXPECT_EQ(Utf16ToUtf8(name), c.expected);
    }
}

TEST(SystemIdentification, NoPrefixGivesNoName) {
    ScratchEnv env;
    // With the prefix folder gone there is nothing to read, so the name is cleared and the result
    // is 0.
    fs::remove_all(env.Prefix());
    std::u16string name = u"stale";
    EXPECT_EQ(GetOsDisplayName(name), 0);
    EXPECT_TRUE(name.empty());
    EXPECT_FALSE(IsWow64());
}

}  // namespace
}  // namespace updrift
