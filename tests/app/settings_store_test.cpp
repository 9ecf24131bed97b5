/*
 * Checks how settings are loaded from and saved to the registry-style store inside a scratch
 * environment. The tests cover defaults written on a first start, stored values that are replaced
 * on load, AutoStart kept in step with the Run value and the autostart file, saves that change
 * nothing, reads that must write nothing, and the quoting and length limit of the run command. The
 * helpers write raw typed values as little-endian bytes and read them back with their type, so
 * each test can set up the store before loading and inspect it afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <vector>

#include "app/app_settings.h"
#include "platform/registry.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

// The path holds a space, so the run command must quote it.
constexpr char16_t kProgram[] = u"/opt/up drift/bin/updrift";

// Writes the value as four little-endian bytes of DWORD type; for example, 1033 (0x409) is stored
// as 0x09, 0x04, 0, 0.
void PutDword(std::u16string_view name, std::uint32_t value) {
    unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                              static_cast<unsigned char>(value >> 16),
                              static_cast<unsigned char>(value >> 24)};
    // A fatal assertion inside a void helper only returns from the helper, so the calling test
    // goes on running.
    ASSERT_TRUE(WriteRegistryValue(kSettingsKey, name, kRegDword, bytes, 4));
}

// Stores the text as UTF-16 little-endian followed by a null character, giving (length + 1) * 2
// bytes.
void PutText(const char16_t* key, std::u16string_view name, std::u16string_view text) {
    std::vector<unsigned char> bytes((text.size() + 1) * 2, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<unsigned char>(text[i]);
        bytes[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
    }
    ASSERT_TRUE(WriteRegistryValue(key, name, kRegSz, bytes.data(),
                                   static_cast<std::uint32_t>(bytes.size())));
}

// The stored value as (type, bytes), or none when missing.
std::optional<std::pair<std::uint32_t, std::vector<unsigned char>>> Stored(const char16_t* key,
                                                                           std::u16string_view name) {
    RegKey open;
    if (RegOpenKey(RegRoot::CurrentUser, key, open) != kErrorSuccess) return std::nullopt;
    std::uint32_t type = 0, size = 0;
    // The first query passes no buffer and only learns the type and size; the second reads that
    // many bytes.
    if (RegQueryValue(open, name, &type, nullptr, &size) != kErrorSuccess) return std::nullopt;
    std::vector<unsigned char> data(size);
    if (RegQueryValue(open, name, &type, data.data(), &size) != kErrorSuccess) return std::nullopt;
    return std::pair{type, data};
}

std::optional<std::uint32_t> StoredDword(std::u16string_view name) {
    auto value = Stored(kSettingsKey, name);
    // Anything that is not exactly four bytes, such as a DWORD name holding text, reads as no
    // DWORD at all.
    if (!value || value->second.size() != 4) return std::nullopt;
    const auto& b = value->second;
    // The top byte is widened to 32 bits before shifting, because shifting a byte promoted to int
    // left by 24 overflows when its high bit is set.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::optional<std::u16string> StoredText(const char16_t* key, std::u16string_view name) {
    auto value = Stored(key, name);
    if (!value) return std::nullopt;
    return Utf16FromBytes(value->second.data(), value->second.size());
}

std::unique_ptr<AppSettings> Load() {
    auto settings = std::make_unique<AppSettings>();
    EXPECT_EQ(LoadSettings(*settings, kProgram), 1);
    return settings;
}

// Every DWORD default must be on disk with DWORD type. HideId must be stored as a single null
// character, 2 bytes, and no autostart file may be created.
TEST(Settings, FirstStartWritesEveryDefaultAndNoRunValue) {
    test::ScratchEnv env;
    auto settings = Load();
    EXPECT_EQ(settings->Language, 1033u);
    EXPECT_EQ(settings->ShowAll, 1u);
    EXPECT_EQ(settings->AutoStart, 0u);
    EXPECT_EQ(settings->CustomBrowser.View(), kDefaultCustomBrowser);
    EXPECT_TRUE(settings->HideId.Empty());

    struct Expected {
        const char16_t* name;
        std::uint32_t value;
    };
    for (auto [name, value] : {Expected{u"Language", 1033}, Expected{u"CloseNoFound", 0},
                               Expected{u"AutoStart", 0}, Expected{u"BrowserMode", 0},
                               Expected{u"ShowAll", 1}, Expected{u"HideBeta", 0},
                               Expected{u"ShowDetail", 0}}) {
        EXPECT_EQ(StoredDword(name), value) << Utf16ToUtf8(name);
        EXPECT_EQ(Stored(kSettingsKey, name)->first, kRegDword);
    }
    EXPECT_EQ(StoredText(kSettingsKey, u"CustomBrowser"), kDefaultCustomBrowser);
    auto hideId = Stored(kSettingsKey, u"HideId");
    ASSERT_TRUE(hideId);
    EXPECT_EQ(hideId->second.size(), 2u);  // one null character
    EXPECT_FALSE(std::filesystem::exists(env.AutostartFile()));
}

// Each planted value tests one rule. Language 2052 is replaced by 1033 both in memory and in the
// store, while ShowAll 0 is kept. HideBeta, stored as text longer than four bytes, is reset to 0,
// and a 1023-character CustomBrowser over its read limit falls back to the default.
TEST(Settings, LoadNormalisesWhatIsStored) {
    test::ScratchEnv env;
    PutDword(u"Language", 2052);
    PutDword(u"ShowAll", 0);
    PutText(kSettingsKey, u"HideBeta", u"a long text");  // a DWORD stored as text over 4 bytes
    PutText(kSettingsKey, u"CustomBrowser", std::u16string(1023, u'x'));  // over its read limit
    PutText(kSettingsKey, u"HideId", u"|12|34|");
    auto settings = Load();

    EXPECT_EQ(settings->Language, 1033u);
    EXPECT_EQ(StoredDword(u"Language"), 1033u);
    EXPECT_EQ(settings->ShowAll, 0u);  // a stored value is kept
    EXPECT_EQ(settings->HideBeta, 0u);
    EXPECT_EQ(StoredDword(u"HideBeta"), 0u);
    EXPECT_EQ(settings->CustomBrowser.View(), kDefaultCustomBrowser);
    EXPECT_EQ(StoredText(kSettingsKey, u"CustomBrowser"), kDefaultCustomBrowser);
    EXPECT_EQ(settings->HideId.View(), u"|12|34|");
}

// A stored AutoStart of 1 with no Run value is turned off. A stored 0 with a Run value naming an
// old place is turned on, and the Run value is rewritten for the current program.
TEST(Settings, AutoStartFollowsTheRunValueBothWays) {
    {
        test::ScratchEnv env;
        PutDword(u"AutoStart", 1);  // no Run value
        auto settings = Load();
        EXPECT_EQ(settings->AutoStart, 0u);
        EXPECT_EQ(StoredDword(u"AutoStart"), 0u);
        EXPECT_FALSE(StoredText(kRunKey, kRunValueName));
    }
    {
        test::ScratchEnv env;
        PutDword(u"AutoStart", 0);
        PutText(kRunKey, kRunValueName, u"\"/old/place/updrift\" -b");  // program was moved
        auto settings = Load();
        EXPECT_EQ(settings->AutoStart, 1u);
        EXPECT_EQ(StoredDword(u"AutoStart"), 1u);
        EXPECT_EQ(StoredText(kRunKey, kRunValueName), RunCommandFor(kProgram));
        EXPECT_EQ(RunCommandFor(kProgram), u"\"/opt/up drift/bin/updrift\" -b");
    }
}

// Comparing only the bytes would miss a rewrite of the same content. The inode would change if the
// file were replaced, and the modification time would change if it were rewritten in place.
TEST(Settings, SavingWithNothingChangedWritesNothing) {
    test::ScratchEnv env;
    auto current = Load();
    const std::string before = test::ReadFileBytes(env.SettingsFile());
    struct stat statBefore {};
    ASSERT_EQ(stat(env.SettingsFile().c_str(), &statBefore), 0);

    auto edit = std::make_unique<AppSettings>();
    edit->CopyOptionsFrom(*current);
    edit->CopyResultsFrom(*current);
    // The two flags pick which halves are saved, options and results; here both are saved, with
    // nothing changed in either.
    SaveSettings(*current, *edit, true, true, kProgram);

    struct stat statAfter {};
    ASSERT_EQ(stat(env.SettingsFile().c_str(), &statAfter), 0);
    EXPECT_EQ(test::ReadFileBytes(env.SettingsFile()), before);
    EXPECT_EQ(statAfter.st_ino, statBefore.st_ino);  // not even rewritten in place
    EXPECT_EQ(statAfter.st_mtim.tv_nsec, statBefore.st_mtim.tv_nsec);
}

// Saving only the options half takes HideBeta and AutoStart but not HideProg. Turning AutoStart on
// writes the Run value and creates the autostart file, and a later save with it off removes the
// file.
TEST(Settings, SaveCopiesOnlyTheChosenHalfAndDrivesTheRunValue) {
    test::ScratchEnv env;
    auto current = Load();
    auto edit = std::make_unique<AppSettings>();
    edit->CopyOptionsFrom(*current);
    edit->AutoStart = 1;
    edit->HideBeta = 1;
    edit->HideProg = u"|Foo|";
    SaveSettings(*current, *edit, true, false, kProgram);

    EXPECT_EQ(current->HideBeta, 1u);
    EXPECT_TRUE(current->HideProg.Empty());  // the results half was not asked for
    EXPECT_EQ(StoredDword(u"HideBeta"), 1u);
    EXPECT_EQ(StoredText(kRunKey, kRunValueName), RunCommandFor(kProgram));
    EXPECT_TRUE(std::filesystem::exists(env.AutostartFile()));

    edit->AutoStart = 0;
    SaveSettings(*current, *edit, true, true, kProgram);
    EXPECT_FALSE(std::filesystem::exists(env.AutostartFile()));
    EXPECT_EQ(StoredText(kSettingsKey, u"HideProg"), u"|Foo|");
}

// Peeking fills in the defaults without creating the settings file.
TEST(Settings, PeekReadsDefaultsWithoutWritingAnything) {
    test::ScratchEnv env;
    auto settings = std::make_unique<AppSettings>();
    PeekSettings(*settings);
    EXPECT_EQ(settings->ShowAll, 1u);
    EXPECT_EQ(settings->CustomBrowser.View(), kDefaultCustomBrowser);
    EXPECT_FALSE(std::filesystem::exists(env.SettingsFile()));
}

TEST(Settings, RunCommandStillNamesAProgramWhosePathHoldsQuotes) {
    // Quotes inside the path are escaped with a backslash before the whole path is quoted and "
    // -b" is appended.
    EXPECT_EQ(RunCommandFor(u"/home/a \"b\"/updrift"), u"\"/home/a \\\"b\\\"/updrift\" -b");
}

// The command is the path plus 2 quotes and " -b": 1018 characters give 1023, and 1020 characters
// would give 1025, so an empty command comes back instead of a cut one.
TEST(Settings, AProgramPathTooLongForTheRunCommandIsNeverWrittenCut) {
    EXPECT_TRUE(RunCommandFor(std::u16string(1020, u'a')).empty());
    EXPECT_EQ(RunCommandFor(std::u16string(1018, u'a')).size(), 1023u);
}

}  // namespace
}  // namespace updrift
