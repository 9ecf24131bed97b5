/*
 * Checks that settings saves replace the file whole. A forked child rewrites a large value until
 * it is SIGKILLed at a random moment, and after every kill the settings file must still parse
 * strictly and hold one of the two complete values. The other cases cover leftover temporaries and
 * permissions, symbolic links to the settings file, and a folder standing where the file should
 * be.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <random>
#include <thread>

#include "core/text.h"
#include "platform/atomic_file.h"
#include "platform/hive_file.h"
#include "platform/registry.h"
#include "prefix_fixture.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

using test::ReadFileBytes;
using test::ScratchEnv;

constexpr std::u16string_view kSettings = u"Software\\Mireval\\Updrift";
// Each list is 60002 UTF-16 characters, so one save is well over a hundred kilobytes.
constexpr std::size_t kListLength = 60000;  // big enough that a save takes many writes

std::u16string HideList(char16_t fill) {
    return u"|" + std::u16string(kListLength, fill) + u"|";
}

// Saves one of two large values over and over until killed.
[[noreturn]] void SaveForever() {
    RegKey key;
    if (RegCreateKey(RegRoot::CurrentUser, kSettings, key) != kErrorSuccess)
        _exit(2);
    for (unsigned round = 0;; ++round) {
        auto bytes = test::Utf16Bytes(HideList(round % 2 ? u'B' : u'A'));
        if (RegSetValue(key, u"HideId", kRegSz, bytes.data(),
                        static_cast<std::uint32_t>(bytes.size())) != kErrorSuccess) {
            _exit(3);
        }
    }
}

TEST(AtomicSave, SettingsFileIsNeverTornWhenTheWriterIsKilled) {
    ScratchEnv env;
    // A fixed seed makes the kill delays, from 0 to 20 ms, the same on every run.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayMicroseconds(0, 20000);
    {
        RegKey key;
        ASSERT_EQ(RegCreateKey(RegRoot::CurrentUser, kSettings, key), kErrorSuccess);
        auto bytes = test::Utf16Bytes(HideList(u'A'));
        ASSERT_EQ(RegSetValue(key, u"HideId", kRegSz, bytes.data(),
                              static_cast<std::uint32_t>(bytes.size())),
                  kErrorSuccess);
    }
    int kills = 0;
    for (int round = 0; round < 40; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            SaveForever();
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
        ++kills;

        // The raw file is parsed strictly and then queried through the registry layer; both must
        // show a whole value.
        std::string text = ReadFileBytes(env.SettingsFile());
        HiveFile hive;
        ASSERT_TRUE(ParseHive(text, hive, HiveParseMode::Strict).ok) << "torn after kill " << kills;
        auto value = test::Query(RegRoot::CurrentUser, kSettings, u"HideId");
        ASSERT_EQ(value.result, kErrorSuccess);
        std::u16string list = Utf16FromBytes(value.data.data(), value.data.size());
        EXPECT_TRUE(list == HideList(u'A') || list == HideList(u'B')) << "kill " << kills;
    }
    // No file with the .bad suffix may appear next to the settings file after all 40 kills.
    EXPECT_FALSE(std::filesystem::exists(env.SettingsFile().string() + ".bad"));
}

TEST(AtomicSave, ReplacesTheFileAndKeepsNoTemporaryBehind) {
    ScratchEnv env;
    const auto target = env.Root() / "deeper" / "folder" / "file.txt";
    // The missing intermediate folders are created, and the second write replaces the first.
    ASSERT_EQ(WriteFileAtomically(target, "one", 0600), 0);
    ASSERT_EQ(WriteFileAtomically(target, "two", 0600), 0);
    EXPECT_EQ(ReadFileBytes(target), "two");
    // The parent folder must hold only the target, so no temporary file is left behind; its mode
    // must be exactly owner read and write.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(target.parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(AtomicSave, ASymbolicLinkKeepsPointingAtTheSavedFile) {
    ScratchEnv env;
    const auto real = env.Root() / "dotfiles" / "settings.reg";
    test::WriteFileBytes(real, "old");
    std::filesystem::create_directories(env.SettingsFile().parent_path());
    // The settings path is a link to a file elsewhere; the save must go through the link and keep
    // the link in place.
    std::filesystem::create_symlink(real, env.SettingsFile());
    ASSERT_EQ(WriteFileAtomically(env.SettingsFile(), "new", 0600), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(env.SettingsFile()));
    EXPECT_EQ(ReadFileBytes(real), "new");
}

TEST(AtomicSave, AFolderInPlaceOfTheSettingsFileIsLeftAlone) {
    ScratchEnv env;
    std::filesystem::create_directories(env.SettingsFile() / "inside");
    RegKey key;
    // A folder in the file's place makes creating the key fail with access denied, and the
    // folder's contents are left intact.
    EXPECT_EQ(RegCreateKey(RegRoot::CurrentUser, kSettings, key), kErrorAccessDenied);
    EXPECT_TRUE(std::filesystem::is_directory(env.SettingsFile() / "inside"));
}

}  // namespace
}  // namespace updrift
