/*
 * Exercises the registry emulation that serves LocalMachine and CurrentUser keys from a Wine
 * prefix's system.reg and user.reg, while the settings key lives in its own hive file and the Run
 * value Updrift in an autostart file. Each test gets a fresh ScratchEnv with the fixture hives
 * installed, drives the public calls (open, create, enumerate, query, set, delete), and checks
 * both the result codes and the bytes left on disk. The tests pin down Windows-like behaviour:
 * names match regardless of case, prefix hives are never written, unreadable settings are moved
 * aside rather than lost, and cached hives are read again when the file on disk is replaced.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/text.h"
#include "platform/hive_file.h"
#include "prefix_fixture.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

using test::Query;
using test::ReadFileBytes;
using test::ScratchEnv;
using test::Subkeys;
using test::Utf16Bytes;
using test::WriteFileBytes;

// Held as std::u16string rather than a view so that expressions such as kUninstall +
// u"\\ExampleEditor" compile; the two views below must be wrapped in std::u16string before
// appending.
const std::u16string kUninstall = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr std::u16string_view kSettings = u"Software\\Mireval\\Updrift";
constexpr std::u16string_view kRun = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class RegistryTest : public ::testing::Test {
protected:
    // env_ is constructed before SetUp runs, so the fixture hives land in this test's own scratch
    // prefix and no state carries over between tests.
    void SetUp() override { test::InstallWineFixtures(env_); }

    // Uses EXPECT rather than ASSERT because the helper returns a value; on failure the test goes
    // on with a default-constructed key, and the later calls report their own errors.
    RegKey Create(std::u16string_view path) {
        RegKey key;
        EXPECT_EQ(RegCreateKey(RegRoot::CurrentUser, path, key), kErrorSuccess);
        return key;
    }
    // Stores text as a REG_SZ; the length passed is the byte count of the buffer Utf16Bytes
    // builds, which, as the SzNoNull case below shows, includes a terminating null unless told
    // otherwise. Returns the raw result code so callers can assert on it.
    long SetText(const RegKey& key, std::u16string_view name, std::u16string_view text) {
        auto bytes = Utf16Bytes(text);
        return RegSetValue(key, name, kRegSz, bytes.data(),
                           static_cast<std::uint32_t>(bytes.size()));
    }

    ScratchEnv env_;
};

TEST_F(RegistryTest, OpensKeysWithoutRegardToCase) {
    RegKey key;
    EXPECT_EQ(
        RegOpenKey(RegRoot::LocalMachine, u"SOFTWARE\\microsoft\\Windows NT\\currentVERSION", key),
        kErrorSuccess);
    // Every component's case differs from the fixture's spelling, including the bracketed one, and
    // the lookup still succeeds.
    EXPECT_EQ(RegOpenKey(RegRoot::CurrentUser, u"software\\updriftprobe\\br[ACK]et\\sub", key),
              kErrorSuccess);
    EXPECT_EQ(RegOpenKey(RegRoot::LocalMachine, u"Software\\Microsoft\\Windows NT\\Missing", key),
              kErrorFileNotFound);
    // The two roots are separate hives.
    EXPECT_EQ(
        RegOpenKey(RegRoot::CurrentUser, u"Software\\Microsoft\\Windows NT\\CurrentVersion", key),
        kErrorFileNotFound);
    // Environment exists only under CurrentUser, so this mirror case checks the separation the
    // other way round.
    EXPECT_EQ(RegOpenKey(RegRoot::LocalMachine, u"Environment", key), kErrorFileNotFound);
}

TEST_F(RegistryTest, KeysListedOnlyThroughDeeperOnesExistAndEnumerateInFileOrder) {
    RegKey key;
    // The Uninstall key has no section of its own in the fixture; it exists only because deeper
    // keys are listed under it.
    ASSERT_EQ(RegOpenKey(RegRoot::LocalMachine, kUninstall, key), kErrorSuccess);
    std::u16string name;
    ASSERT_EQ(RegEnumKey(key, 0, name), kErrorSuccess);
    EXPECT_EQ(name, u"ExampleEditor");
    ASSERT_EQ(RegEnumKey(key, 1, name), kErrorSuccess);
    EXPECT_EQ(name, u"{5A1F2B3C-0000-4444-8888-ABCDEF012345}");
    // Index 2 is one past the last subkey; any larger index, such as 1000, gives the same end code
    // rather than an error.
    EXPECT_EQ(RegEnumKey(key, 2, name), kErrorNoMoreItems);
    EXPECT_EQ(RegEnumKey(key, 1000, name), kErrorNoMoreItems);

    EXPECT_EQ(Subkeys(RegRoot::CurrentUser, u"Software\\UpdriftProbe"),
              (std::vector<std::u16string>{u"Br[ack]et", u"Nest"}));
    EXPECT_EQ(Subkeys(RegRoot::CurrentUser, u"Software\\UpdriftProbe\\Nest\\Deep"),
              (std::vector<std::u16string>{u"Deeper"}));
}

TEST_F(RegistryTest, QueryAnswersLikeWindows) {
    RegKey key;
    ASSERT_EQ(RegOpenKey(RegRoot::LocalMachine, kUninstall + u"\\exampleeditor", key),
              kErrorSuccess);
    // A REG_SZ counts its terminating null.
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // A null data pointer together with a size pointer asks only for the size and type.
    ASSERT_EQ(RegQueryValue(key, u"DisplayVersion", &type, nullptr, &size), kErrorSuccess);
    EXPECT_EQ(type, kRegSz);
    EXPECT_EQ(size, 12u);  // "2.4.1" and a null, two bytes each

    // Too small a buffer: 234, the size it needs, nothing written.
    unsigned char small[11];
    // Filling the buffer with 0xAA makes any partial write visible to the loop below.
    std::fill(std::begin(small), std::end(small), 0xAA);
    size = sizeof small;
    type = 0;
    // On kErrorMoreData the call still reports the type, and it replaces size with the 12 bytes
    // needed.
    EXPECT_EQ(RegQueryValue(key, u"DisplayVersion", &type, small, &size), kErrorMoreData);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(type, kRegSz);
    for (unsigned char b : small) EXPECT_EQ(b, 0xAA);

    // Exactly enough room.
    unsigned char exact[12];
    size = sizeof exact;
    // The all-lowercase name reaches the same value.
    ASSERT_EQ(RegQueryValue(key, u"displayversion", &type, exact, &size), kErrorSuccess);
    EXPECT_EQ(Utf16FromBytes(exact, size), u"2.4.1");
    // Bytes 10 and 11 are the UTF-16 null, so the stored data keeps its terminator.
    EXPECT_EQ(exact[10], 0);
    EXPECT_EQ(exact[11], 0);

    // A dword is four little-endian bytes.
    std::uint32_t number = 0;
    size = sizeof number;
    ASSERT_EQ(RegQueryValue(key, u"ESTIMATEDSIZE", &type, reinterpret_cast<unsigned char*>(&number),
                            &size),
              kErrorSuccess);
    EXPECT_EQ(type, kRegDword);
    EXPECT_EQ(size, 4u);
    // Comparing against 0x1a2b reads the four bytes as a native uint32, which matches only on a
    // little-endian host.
    EXPECT_EQ(number, 0x1a2bu);

    // Type only.
    type = 0;
    // Both the data pointer and the size pointer may be null when only the type is wanted.
    EXPECT_EQ(RegQueryValue(key, u"Languages", &type, nullptr, nullptr), kErrorSuccess);
    EXPECT_EQ(type, kRegMultiSz);

    EXPECT_EQ(RegQueryValue(key, u"NoSuchValue", &type, nullptr, &size), kErrorFileNotFound);
    // A key listed only through its subkeys holds no values.
    RegKey implied;
    ASSERT_EQ(RegOpenKey(RegRoot::LocalMachine, kUninstall, implied), kErrorSuccess);
    // The empty name asks for the default value, which is absent here.
    EXPECT_EQ(RegQueryValue(implied, u"", &type, nullptr, &size), kErrorFileNotFound);
}

TEST_F(RegistryTest, DefaultValueHasTheEmptyName) {
    // Querying with the empty name returns the key's unnamed value.
    auto value = Query(RegRoot::CurrentUser, u"Software\\UpdriftProbe", u"");
    ASSERT_EQ(value.result, kErrorSuccess);
    EXPECT_EQ(value.data, Utf16Bytes(u"default value"));
}

TEST_F(RegistryTest, PathsThroughWineLinksReachTheTarget) {
    // Wow6432Node in the fixture is a Wine link; both the value lookup and the subkey listing
    // follow it to the target key.
    auto value =
        Query(RegRoot::LocalMachine, u"Software\\Classes\\Wow6432Node\\AppId\\BITS", u"AppID");
    ASSERT_EQ(value.result, kErrorSuccess);
    EXPECT_EQ(value.data, Utf16Bytes(u"{69AD4AEE-51BE-439B-A92C-86AE490E8B30}"));
    EXPECT_EQ(Subkeys(RegRoot::LocalMachine, u"Software\\Classes\\Wow6432Node\\AppId"),
              (std::vector<std::u16string>{u"BITS"}));
}

TEST_F(RegistryTest, PrefixHivesAreReadOnly) {
    // Both hive files are snapshotted so that the end of the test can prove no refused call
    // touched them.
    const std::string systemBefore = ReadFileBytes(env_.Prefix() / "system.reg");
    const std::string userBefore = ReadFileBytes(env_.Prefix() / "user.reg");
    const auto data = Utf16Bytes(u"x");
    const auto size = static_cast<std::uint32_t>(data.size());
    struct Case {
        RegRoot root;
        std::u16string path;
    };
    // Covers an existing key, a key that does not exist, the probe key in user.reg, a key above
    // the settings mount, and a top-level CurrentUser key.
    const Case cases[] = {
        {RegRoot::LocalMachine, kUninstall + u"\\ExampleEditor"},
        {RegRoot::LocalMachine, u"Software\\New"},
        {RegRoot::CurrentUser, u"Software\\UpdriftProbe"},
        {RegRoot::CurrentUser, u"Software\\Mireval"},  // above the settings mount
        {RegRoot::CurrentUser, u"Environment"},
    };
    for (const auto& c : cases) {
        // The key is built directly rather than opened, so set and delete are attempted even on
        // paths that do not exist.
        RegKey key{c.root, c.path};
        RegKey created;
        EXPECT_EQ(RegCreateKey(c.root, c.path, created), kErrorAccessDenied) << Utf16ToUtf8(c.path);
        EXPECT_EQ(RegSetValue(key, u"DisplayName", kRegSz, data.data(), size), kErrorAccessDenied);
        EXPECT_EQ(RegDeleteValue(key, u"DisplayName"), kErrorAccessDenied);
    }
    // Other values of the Run key belong to the prefix.
    RegKey run{RegRoot::CurrentUser, std::u16string(kRun)};
    EXPECT_EQ(RegSetValue(run, u"Other", kRegSz, data.data(), size), kErrorAccessDenied);
    EXPECT_EQ(RegDeleteValue(run, u"Other"), kErrorAccessDenied);

    EXPECT_EQ(ReadFileBytes(env_.Prefix() / "system.reg"), systemBefore);
    EXPECT_EQ(ReadFileBytes(env_.Prefix() / "user.reg"), userBefore);
    // A refused write must not create the settings file as a side effect either.
    EXPECT_FALSE(std::filesystem::exists(env_.SettingsFile()));
}

TEST_F(RegistryTest, SettingsGoToTheirOwnHiveFile) {
    RegKey key = Create(kSettings);
    // Creating the key alone writes nothing into the prefix folder.
    EXPECT_FALSE(std::filesystem::exists(env_.Prefix() / "settings.reg"));
    ASSERT_EQ(SetText(key, u"CustomBrowser", u"%ProgramFiles%\\Internet Explorer\\iexplore.exe %1"),
              kErrorSuccess);
    // 1033 is 0x409, so the file shows dword:00000409 below.
    std::uint32_t language = 1033;
    ASSERT_EQ(
        RegSetValue(key, u"Language", kRegDword, reinterpret_cast<unsigned char*>(&language), 4),
        kErrorSuccess);

    std::string text = ReadFileBytes(env_.SettingsFile());
    // The hive file is text in the Wine registry format: section names and string values have
    // their backslashes doubled, and each section carries a #time line.
    EXPECT_TRUE(text.starts_with("WINE REGISTRY Version 2\n;; All keys relative to ")) << text;
    EXPECT_NE(text.find("\n[Software\\\\Mireval\\\\Updrift] "), std::string::npos) << text;
    EXPECT_NE(text.find("\n#time="), std::string::npos) << text;
    EXPECT_NE(
        text.find(
            "\n\"CustomBrowser\"=\"%ProgramFiles%\\\\Internet Explorer\\\\iexplore.exe %1\"\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("\n\"Language\"=dword:00000409\n"), std::string::npos) << text;

    // The same name in another case replaces the value and keeps the first spelling's slot.
    ASSERT_EQ(SetText(key, u"custombrowser", u"firefox %1"), kErrorSuccess);
    EXPECT_EQ(Query(RegRoot::CurrentUser, kSettings, u"CUSTOMBROWSER").data,
              Utf16Bytes(u"firefox %1"));
    // A strict parse of the rewritten file shows one key with two values, proving that the
    // differently cased set replaced CustomBrowser instead of adding a third value.
    HiveFile hive;
    ASSERT_TRUE(ParseHive(ReadFileBytes(env_.SettingsFile()), hive, HiveParseMode::Strict).ok);
    ASSERT_EQ(hive.keys.size(), 1u);
    EXPECT_EQ(hive.keys[0].values.size(), 2u);

    // Deletion also ignores case; the second call finds nothing left.
    EXPECT_EQ(RegDeleteValue(key, u"LANGUAGE"), kErrorSuccess);
    EXPECT_EQ(RegDeleteValue(key, u"Language"), kErrorFileNotFound);
    EXPECT_EQ(Query(RegRoot::CurrentUser, kSettings, u"Language").result, kErrorFileNotFound);
    // The prefix's user.reg is untouched by all of it.
    EXPECT_EQ(ReadFileBytes(env_.Prefix() / "user.reg"),
              ReadFileBytes(test::FixturePath("platform/fixtures/wine_user.reg")));
}

TEST_F(RegistryTest, EveryValueTypeRoundTripsThroughTheSettingsFile) {
    // Creating Types under the settings key also creates the settings key itself, which the final
    // check enumerates.
    RegKey key = Create(std::u16string(kSettings) + u"\\Types");
    std::vector<unsigned char> binary;
    // 300 bytes of i*7 truncated to unsigned char, so the values wrap past 255 and cover a wide
    // spread of byte values.
    for (int i = 0; i < 300; ++i) binary.push_back(static_cast<unsigned char>(i * 7));
    struct Case {
        std::u16string name;
        std::uint32_t type;
        std::vector<unsigned char> data;
    };
    // Cases cover the default value, awkward characters, empty data, a string without its null,
    // multi-strings, fixed-size numbers, a type passed only as the number 11, and kRegNone; each
    // must come back with the same type and bytes.
    const std::vector<Case> cases = {
        {u"", kRegSz, Utf16Bytes(u"default")},
        {u"Sz", kRegSz,
         Utf16Bytes(u"|id1|id2| \"quoted\" back\\slash \u00e9\u4e2d\U0001F600 tab\t")},
        {u"SzEmpty", kRegSz, Utf16Bytes(u"")},
        {u"SzNoNull", kRegSz, Utf16Bytes(u"abc", false)},
        {u"Expand", kRegExpandSz, Utf16Bytes(u"%SystemRoot%\\x")},
        {u"Multi", kRegMultiSz, Utf16Bytes(std::u16string(u"a\0b\0", 4))},
        {u"Dword", kRegDword, {0x01, 0x02, 0x03, 0x04}},
        {u"Binary", kRegBinary, binary},
        {u"BinaryEmpty", kRegBinary, {}},
        {u"Qword", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
        {u"None", kRegNone, {0xff}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(RegSetValue(key, c.name, c.type, c.data.data(),
                              static_cast<std::uint32_t>(c.data.size())),
                  kErrorSuccess);
    }
    ClearHiveCache();  // read back from the file, not from memory
    for (const auto& c : cases) {
        auto value = Query(RegRoot::CurrentUser, key.path, c.name);
        ASSERT_EQ(value.result, kErrorSuccess) << Utf16ToUtf8(c.name);
        EXPECT_EQ(value.type, c.type) << Utf16ToUtf8(c.name);
        EXPECT_EQ(value.data, c.data) << Utf16ToUtf8(c.name);
    }
    // Creating the subkey made its parent, which the settings key enumerates.
    EXPECT_EQ(Subkeys(RegRoot::CurrentUser, kSettings), (std::vector<std::u16string>{u"Types"}));
}

TEST_F(RegistryTest, UnreadableSettingsReadAsMissingAndAreKeptAtTheNextWrite) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Two files cut off mid-value, a file in another registry format, and a block of zero bytes;
    // all must be treated as holding nothing.
    const Case cases[] = {
        {"torn in a string",
         "WINE REGISTRY Version 2\n\n[Software\\\\Mireval\\\\Updrift] 1\n\"HideId\"=\"|a|b"},
        {"torn in a hex list",
         "WINE REGISTRY Version 2\n\n[Software\\\\Mireval\\\\Updrift] 1\n\"X\"=hex:01,\\\n"},
        {"another format",
         "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Mireval\\Updrift]\n\"A\"=\"b\"\n"},
        {"zeros", std::string(4096, '\0')},
    };
    for (const auto& c : cases) {
        // Removing the folder drops the .bad copy left by the previous case; otherwise this case's
        // bytes would be saved under another name, and the comparison with c.bytes would fail.
        std::filesystem::remove_all(env_.ConfigHome() / "updrift");
        WriteFileBytes(env_.SettingsFile(), c.bytes);

        RegKey key;
        EXPECT_EQ(RegOpenKey(RegRoot::CurrentUser, kSettings, key), kErrorFileNotFound) << c.what;
        EXPECT_EQ(Query(RegRoot::CurrentUser, kSettings, u"HideId").result, kErrorFileNotFound);
        // Nothing is written by reading, nor by a change that changes nothing.
        RegKey settings{RegRoot::CurrentUser, std::u16string(kSettings)};
        // Deleting a value from unreadable settings returns not found, and must neither rewrite
        // the file nor set aside a .bad copy.
        EXPECT_EQ(RegDeleteValue(settings, u"HideId"), kErrorFileNotFound);
        EXPECT_FALSE(std::filesystem::exists(env_.SettingsFile().string() + ".bad"));

        // The first real write moves the unreadable bytes, unchanged, to .bad and then writes a
        // fresh file holding just the new value.
        ASSERT_EQ(SetText(Create(kSettings), u"HideId", u"|x|"), kErrorSuccess) << c.what;
        EXPECT_EQ(ReadFileBytes(env_.SettingsFile().string() + ".bad"), c.bytes) << c.what;
        EXPECT_EQ(Query(RegRoot::CurrentUser, kSettings, u"HideId").data, Utf16Bytes(u"|x|"));
    }
    // A second bad file does not replace the first copy.
    const std::string first = ReadFileBytes(env_.SettingsFile().string() + ".bad");
    // With .bad already taken, the next unreadable file goes to .bad.1.
    WriteFileBytes(env_.SettingsFile(), "broken again");
    ASSERT_EQ(SetText(Create(kSettings), u"HideId", u"|y|"), kErrorSuccess);
    EXPECT_EQ(ReadFileBytes(env_.SettingsFile().string() + ".bad"), first);
    EXPECT_EQ(ReadFileBytes(env_.SettingsFile().string() + ".bad.1"), "broken again");
}

TEST_F(RegistryTest, SettingsFileWithoutReadPermissionIsKeptNotOverwritten) {
    // Root bypasses file permissions, so the unreadable case cannot be set up when running as
    // root.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    WriteFileBytes(env_.SettingsFile(), "WINE REGISTRY Version 2\n");
    // With no permissions the file cannot be read; it is handled like a corrupt file, read as
    // missing and set aside on the next write rather than replaced.
    std::filesystem::permissions(env_.SettingsFile(), std::filesystem::perms::none);
    EXPECT_EQ(Query(RegRoot::CurrentUser, kSettings, u"Language").result, kErrorFileNotFound);
    ASSERT_EQ(SetText(Create(kSettings), u"Language", u"x"), kErrorSuccess);
    EXPECT_TRUE(std::filesystem::exists(env_.SettingsFile().string() + ".bad"));
}

TEST_F(RegistryTest, MissingPrefixGivesEmptyViewsAndSettingsStillWork) {
    // Pointing WINEPREFIX at a folder that does not exist leaves both prefix hives empty.
    env_.Set("WINEPREFIX", (env_.Root() / "no-such-prefix").string());
    RegKey key;
    EXPECT_EQ(RegOpenKey(RegRoot::LocalMachine, u"Software", key), kErrorFileNotFound);
    EXPECT_EQ(RegOpenKey(RegRoot::CurrentUser, u"Environment", key), kErrorFileNotFound);
    EXPECT_EQ(RegOpenKey(RegRoot::LocalMachine, kUninstall, key), kErrorFileNotFound);
    // The root itself still opens under the empty path and simply has no subkeys.
    ASSERT_EQ(RegOpenKey(RegRoot::LocalMachine, u"", key), kErrorSuccess);
    std::u16string name;
    EXPECT_EQ(RegEnumKey(key, 0, name), kErrorNoMoreItems);

    ASSERT_EQ(SetText(Create(kSettings), u"HideProg", u"|Editor|"), kErrorSuccess);
    EXPECT_EQ(Query(RegRoot::CurrentUser, kSettings, u"HideProg").data, Utf16Bytes(u"|Editor|"));
    // The Run key still opens, because its Updrift value is served from the autostart file rather
    // than the prefix.
    EXPECT_EQ(RegOpenKey(RegRoot::CurrentUser, kRun, key), kErrorSuccess);
    // None of the calls may create the missing prefix.
    EXPECT_FALSE(std::filesystem::exists(env_.Root() / "no-such-prefix"));
}

TEST_F(RegistryTest, KeysOnTheWayToTheMountsExist) {
    RegKey key;
    // Before any settings are written, the parent of the settings mount does not exist.
    EXPECT_EQ(RegOpenKey(RegRoot::CurrentUser, u"Software\\Mireval", key), kErrorFileNotFound);
    Create(kSettings);
    EXPECT_EQ(RegOpenKey(RegRoot::CurrentUser, u"software\\mireval", key), kErrorSuccess);
    EXPECT_EQ(Subkeys(RegRoot::CurrentUser, u"Software\\Mireval"),
              (std::vector<std::u16string>{u"Updrift"}));
    // Software lists both the prefix's own subkeys and the key leading to the settings mount.
    auto software = Subkeys(RegRoot::CurrentUser, u"Software");
    EXPECT_NE(std::find(software.begin(), software.end(), u"Mireval"), software.end());
    EXPECT_NE(std::find(software.begin(), software.end(), u"UpdriftProbe"), software.end());
    // Settings keys that the file does not hold do not exist.
    EXPECT_EQ(RegOpenKey(RegRoot::CurrentUser, std::u16string(kSettings) + u"\\Sub", key),
              kErrorFileNotFound);
}

TEST_F(RegistryTest, RunValueUpdriftLivesInTheAutostartEntry) {
    RegKey run;
    ASSERT_EQ(RegOpenKey(RegRoot::CurrentUser, kRun, run), kErrorSuccess);
    // The prefix's own stale "Updrift" value is hidden; its other values show.
    EXPECT_EQ(Query(RegRoot::CurrentUser, kRun, u"Updrift").result, kErrorFileNotFound);
    EXPECT_EQ(Query(RegRoot::CurrentUser, kRun, u"Other").data,
              Utf16Bytes(u"C:\\tools\\other.exe /min"));

    RegKey created;
    // Creating the Run key succeeds where creating other prefix keys is refused, since its Updrift
    // value is writable.
    ASSERT_EQ(RegCreateKey(RegRoot::CurrentUser, kRun, created), kErrorSuccess);
    ASSERT_EQ(SetText(created, u"Updrift", u"\"/opt/updrift/bin/updrift\" -b"), kErrorSuccess);
    // Setting the value writes the autostart file, and a read in any case comes back from it as a
    // REG_SZ.
    EXPECT_TRUE(std::filesystem::exists(env_.AutostartFile()));
    auto value = Query(RegRoot::CurrentUser, kRun, u"UPDRIFT");
    EXPECT_EQ(value.type, kRegSz);
    EXPECT_EQ(value.data, Utf16Bytes(u"\"/opt/updrift/bin/updrift\" -b"));

    std::vector<std::u16string> names;
    std::u16string name;
    std::uint32_t type = 0;
    // Enumeration stops at the first non-success code; the prefix's Other comes before Updrift,
    // and the hidden stale prefix value is not listed.
    for (std::uint32_t i = 0; RegEnumValue(run, i, name, &type) == kErrorSuccess; ++i)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Other", u"Updrift"}));

    EXPECT_EQ(RegDeleteValue(run, u"Updrift"), kErrorSuccess);
    // Deleting the value removes the autostart file, and a second delete finds nothing.
    EXPECT_FALSE(std::filesystem::exists(env_.AutostartFile()));
    EXPECT_EQ(RegDeleteValue(run, u"Updrift"), kErrorFileNotFound);
    EXPECT_EQ(Query(RegRoot::CurrentUser, kRun, u"Updrift").result, kErrorFileNotFound);
}

TEST_F(RegistryTest, ChangedHiveOnDiskIsReadAgain) {
    ASSERT_EQ(Query(RegRoot::LocalMachine, kUninstall + u"\\ExampleEditor", u"DisplayVersion").data,
              Utf16Bytes(u"2.4.1"));
    std::string text = ReadFileBytes(env_.Prefix() / "system.reg");
    // Replacing 2.4.1 with 2.4.2 keeps the file length, so a cache keyed on size alone would miss
    // the change.
    text.replace(text.find("\"2.4.1\""), 7, "\"2.4.2\"");  // same size, so only the identity tells
    std::filesystem::path replacement = env_.Prefix() / "system.reg.new";
    // Writing a new file and renaming it over the old one makes the path refer to a different
    // file, which the cache must notice on the next query.
    WriteFileBytes(replacement, text);
    std::filesystem::rename(replacement, env_.Prefix() / "system.reg");
    EXPECT_EQ(Query(RegRoot::LocalMachine, kUninstall + u"\\ExampleEditor", u"DisplayVersion").data,
              Utf16Bytes(u"2.4.2"));
}

TEST_F(RegistryTest, ReadersAndAWriterRunTogether) {
    // Three readers query the settings value and list the LocalMachine Uninstall key in a loop
    // while this thread rewrites the value forty times.
    RegKey key = Create(kSettings);
    ASSERT_EQ(SetText(key, u"HideId", u"|0|"), kErrorSuccess);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                auto value = Query(RegRoot::CurrentUser, kSettings, u"HideId");
                auto uninstall = Subkeys(RegRoot::LocalMachine, kUninstall);
                std::u16string text = Utf16FromBytes(value.data.data(), value.data.size());
                // Each read must see a whole value of the form |n| and both Uninstall subkeys; any
                // torn or missing read counts as a failure.
                if (value.result != kErrorSuccess || text.size() < 3 || text.front() != u'|' ||
                    text.back() != u'|' || uninstall.size() != 2) {
                    ++failures;
                }
            }
        });
    }
    for (int i = 1; i <= 40; ++i) {
        ASSERT_EQ(SetText(key, u"HideId", u"|" + Utf8ToUtf16(std::to_string(i)) + u"|"),
                  kErrorSuccess);
    }
    // Readers are stopped only after all writes, then joined before the failure count is read.
    stop = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(failures.load(), 0);
    // Once every write call has returned, the last write is the one a query sees.
    EXPECT_EQ(Query(RegRoot::CurrentUser, kSettings, u"HideId").data, Utf16Bytes(u"|40|"));
}

}  // namespace
}  // namespace updrift
