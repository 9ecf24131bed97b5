/*
 * Tests the Wine prefix helpers: finding the prefix folder from WINEPREFIX, deciding whether the
 * prefix is 64-bit, and reading the Windows version and edition from system.reg. Each test builds
 * a ScratchEnv and either writes a hand-made system.reg or installs the fixtures, then checks the
 * values read back field by field.
 */
#include "platform/windows_version.h"

#include <gtest/gtest.h>

#include "platform/wine_prefix.h"
#include "prefix_fixture.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

using test::ScratchEnv;
using test::WriteFileBytes;

// Header that each written system.reg starts with; cases append their own #arch line and sections.
constexpr char kHeader[] =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n";

TEST(WinePrefix, PrefixFolderFromTheEnvironment) {
    ScratchEnv env;
    EXPECT_EQ(WinePrefixDir(), env.Prefix());
    // An empty WINEPREFIX counts as unset, so both cases fall back to .wine under the home folder.
    env.Set("WINEPREFIX", "");
    EXPECT_EQ(WinePrefixDir(), env.Home() / ".wine");
    env.Unset("WINEPREFIX");
    EXPECT_EQ(WinePrefixDir(), env.Home() / ".wine");
}

TEST(WinePrefix, ArchitectureFromTheSystemHive) {
    ScratchEnv env;
    EXPECT_FALSE(PrefixIs64Bit());  // no system.reg at all
    test::InstallWineFixtures(env);
    EXPECT_TRUE(PrefixIs64Bit());

    // An explicit #arch line decides; a syswow64 folder is consulted only when the hive has none,
    // and it does not override #arch=win32.
    WriteFileBytes(env.Prefix() / "system.reg", std::string(kHeader) + "#arch=win32\n");
    EXPECT_FALSE(PrefixIs64Bit());
    // An older Wine wrote no #arch: a syswow64 folder tells.
    WriteFileBytes(env.Prefix() / "system.reg", kHeader);
    EXPECT_FALSE(PrefixIs64Bit());
    std::filesystem::create_directories(env.Prefix() / "drive_c" / "windows" / "syswow64");
    EXPECT_TRUE(PrefixIs64Bit());
    WriteFileBytes(env.Prefix() / "system.reg", std::string(kHeader) + "#arch=win32\n");
    EXPECT_FALSE(PrefixIs64Bit());
}

TEST(WindowsVersion, WineDefaultPrefixIsWindows7ServicePack1) {
    ScratchEnv env;
    test::InstallWineFixtures(env);
    WindowsVersionInfo info;
    ASSERT_TRUE(ReadWindowsVersionInfo(info));
    EXPECT_TRUE(info.extended);
    EXPECT_EQ(info.platformId, 2u);
    EXPECT_EQ(info.major, 6u);
    EXPECT_EQ(info.minor, 1u);
    EXPECT_EQ(info.build, 7601u);
    EXPECT_EQ(info.servicePack, u"Service Pack 1");
    EXPECT_EQ(info.productType, 1);
    EXPECT_EQ(info.suiteMask, 0);
}

// One expected outcome of ReadWindowsVersionInfo for a given set of system.reg sections; when
// found is false, every field is expected to be zero.
struct VersionCase {
    const char* what;
    std::string system;  // sections of system.reg
    bool found;
    std::uint32_t platformId, major, minor, build;
    std::u16string servicePack;
    std::uint8_t productType;
    std::uint16_t suiteMask;
};

TEST(WindowsVersion, ReadsWhatTheRegistrySays) {
    const std::string nt = "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion] 1\n";
    const std::string options = "[System\\\\CurrentControlSet\\\\Control\\\\ProductOptions] 1\n";
    // The ProductType text maps WinNT to 1, LANMANNT to 2 and ServerNT to 3, and a missing
    // ProductOptions key counts as 1. The 95-family case takes its numbers from VersionNumber,
    // reports platform 1, and keeps SubVersionNumber, spaces included, as the service pack.
    const VersionCase cases[] = {
        {"Windows 10 numbers win over the old text",
         nt + "\"CurrentBuildNumber\"=\"19045\"\n\"CurrentMajorVersionNumber\"=dword:0000000a\n"
              "\"CurrentMinorVersionNumber\"=dword:00000000\n\"CurrentVersion\"=\"6.3\"\n",
         true, 2, 10, 0, 19045, u"", 1, 0},
        {"server with suites",
         nt +
             "\"CurrentVersion\"=\"5.2\"\n\"CurrentBuildNumber\"=\"3790\"\n\"CSDVersion\"="
             "\"Service Pack 2\"\n\n" +
             options +
             "\"ProductType\"=\"ServerNT\"\n\"ProductSuite\"=str(7):\"Enterprise\\0Terminal "
             "Server\\0\"\n",
         true, 2, 5, 2, 3790, u"Service Pack 2", 3, 0x0012},
        {"domain controller, hex multi-string, case of the names",
         nt + "\"CurrentVersion\"=\"5.0\"\n\n" + options +
             "\"ProductType\"=\"LANMANNT\"\n\"ProductSuite\"=hex(7):44,00,61,00,74,00,61,00,43,00,"
             "65,00,6e,00,"
             "74,00,65,00,72,00,00,00,62,00,6c,00,61,00,64,00,65,00,00,00,00,00\n",
         true, 2, 5, 0, 0, u"", 2, 0x0480},
        {"Windows XP home edition",
         nt + "\"CurrentVersion\"=\"5.1\"\n\"CurrentBuildNumber\"=\"2600\"\n\n" + options +
             "\"ProductType\"=\"WinNT\"\n\"ProductSuite\"=str(7):\"Personal\\0\"\n",
         true, 2, 5, 1, 2600, u"", 1, 0x0200},
        {"no product options: a workstation", nt + "\"CurrentVersion\"=\"6.0\"\n", true, 2, 6, 0, 0,
         u"", 1, 0},
        {"a 95-family prefix",
         nt + "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] "
              "1\n\"VersionNumber\"=\"4.10.2222\"\n"
              "\"SubVersionNumber\"=\" A \"\n",
         true, 1, 4, 10, 2222, u" A ", 0, 0},
        {"no version key", "[Software\\\\Other] 1\n", false, 0, 0, 0, 0, u"", 0, 0},
        {"a version key without a version", nt + "\"ProductName\"=\"x\"\n", false, 0, 0, 0, 0, u"",
         0, 0},
    };
    for (const auto& c : cases) {
        ScratchEnv env;
        WriteFileBytes(env.Prefix() / "system.reg",
                       std::string(kHeader) + "#arch=win64\n\n" + c.system);
        WindowsVersionInfo info;
        // Seeding major with 99 shows that a failed read clears the fields rather than leaving
        // their earlier contents.
        info.major = 99;
        ASSERT_EQ(ReadWindowsVersionInfo(info), c.found) << c.what;
        EXPECT_EQ(info.platformId, c.platformId) << c.what;
        EXPECT_EQ(info.major, c.major) << c.what;
        EXPECT_EQ(info.minor, c.minor) << c.what;
        EXPECT_EQ(info.build, c.build) << c.what;
        EXPECT_EQ(info.servicePack, c.servicePack) << c.what;
        EXPECT_EQ(info.productType, c.productType) << c.what;
        EXPECT_EQ(info.suiteMask, c.suiteMask) << c.what;
        // extended is set only for a found NT-platform version, platform 2.
        EXPECT_EQ(info.extended, c.found && c.platformId == 2) << c.what;
    }
}

TEST(WindowsVersion, MissingPrefixHasNoVersion) {
    ScratchEnv env;
    WindowsVersionInfo info;
    EXPECT_FALSE(ReadWindowsVersionInfo(info));
}

TEST(WindowsVersion, EditionMetricsAreZeroAsWineAnswers) {
    ScratchEnv env;
    test::InstallWineFixtures(env);
    // Each listed metric reads as zero with the default fixtures.
    for (int metric : {86, 87, 88, 89}) EXPECT_EQ(GetSystemMetricFromPrefix(metric), 0) << metric;
}

}  // namespace
}  // namespace updrift
