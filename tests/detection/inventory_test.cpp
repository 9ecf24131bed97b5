#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/text.h"
#include "detection/inventory.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

namespace fs = std::filesystem;
using test::FixturePath;
using test::ScratchEnv;

struct Row {
    std::string name, publisher, version;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << "{\"" << row.name << "\", \"" << row.publisher << "\", \"" << row.version
               << "\"}";
}

std::vector<Row> Rows(const InstalledInventory& inventory) {
    std::vector<Row> rows;
    for (const InstalledProgram& p : inventory) {
        rows.push_back({Utf16ToUtf8(p.displayName.View()), Utf16ToUtf8(p.publisher.View()),
                        Utf16ToUtf8(p.displayVersion.View())});
    }
    return rows;
}

void InstallHive(const ScratchEnv& env, const char* name) {
    fs::copy_file(FixturePath(std::string("detection/fixtures/uninstall/") + name),
                  env.Prefix() / name);
}

// The fixtures were written by Wine ("wine reg add" into a fresh prefix) and cut down to the
// uninstall lists. Left out on purpose: SysComp1 (SystemComponent dword 1), SysCompQword
// (SystemComponent of 8 bytes, so the 4-byte read fails), AlphaUpdate (ParentKeyName), LongName
// (255 characters do not fit the 510 bytes offered), NoName (no DisplayName), EmptyName.
TEST(Inventory, UninstallListsOfBothRootsFilteredAndSorted) {
    ScratchEnv env;
    InstallHive(env, "system.reg");
    InstallHive(env, "user.reg");

    std::unique_ptr<InstalledInventory> inventory = BuildInstalledInventory();
    ASSERT_NE(inventory, nullptr);
    const std::vector<Row> expected = {
        // "_" (0x5F) sorts before every letter once "A"-"Z" are folded to lower case.
        {"_underscore first", "", ""},
        {"Alpha Tool", "Alpha Inc.", "1.2.3"},
        {"bare program", "", ""},
        {"Bravo", "", ""},
        {"Empty Parent", "", ""},              // an empty ParentKeyName does not hide the entry
        {"Expand Name", "", ""},               // REG_EXPAND_SZ: the type is not looked at
        {"Long Version", "Versions Ltd", ""},  // a 255-character version does not fit
        {std::string(254, 'M'), "", ""},       // 254 characters and the zero fill 510 bytes
        // Equal names once folded: the current user's first, then the machine's in key order.
        {"SAME NAME", "user", ""},
        {"same name", "machine one", ""},
        {"Same Name", "machine two", ""},
        {"User App", "", "0.9"},
        {"Visible Text", "", ""},  // SystemComponent "1" as text is not the number 1
        {"Visible Two", "", ""},   // SystemComponent 2
        {"Visible Zero", "", ""},  // SystemComponent 0
        {"Zeta", "", ""},
        {"\xc3\x89mile", "", ""},  // É is not folded: it sorts after every ASCII letter
    };
    EXPECT_EQ(Rows(*inventory), expected);
}

TEST(Inventory, EachRootIsReadOnItsOwn) {
    {
        ScratchEnv env;
        InstallHive(env, "user.reg");
        auto inventory = BuildInstalledInventory();
        ASSERT_NE(inventory, nullptr);
        EXPECT_EQ(Rows(*inventory),
                  (std::vector<Row>{{"SAME NAME", "user", ""}, {"User App", "", "0.9"}}));
    }
    {
        ScratchEnv env;
        InstallHive(env, "system.reg");
        InstalledInventory machine;
        CollectUninstallEntries(RegRoot::LocalMachine, machine);
        // Enumeration order of the hive, unsorted: Accent is the first key.
        ASSERT_EQ(machine.size(), 15u);
        EXPECT_EQ(machine.front().displayName, u"\u00c9mile");
        EXPECT_EQ(machine.back().displayName, u"Zeta");
        InstalledInventory user;
        CollectUninstallEntries(RegRoot::CurrentUser, user);
        EXPECT_TRUE(user.empty());
    }
}

TEST(Inventory, NoPrefixGivesAnEmptyInventory) {
    ScratchEnv env;
    fs::remove_all(env.Prefix());
    auto inventory = BuildInstalledInventory();
    ASSERT_NE(inventory, nullptr);
    EXPECT_TRUE(inventory->empty());
}

TEST(Inventory, AStoppedRunCollectsNothingMore) {
    ScratchEnv env;
    InstallHive(env, "system.reg");
    InstallHive(env, "user.reg");
    StopFlag stop{true};
    auto inventory = BuildInstalledInventory(&stop);
    ASSERT_NE(inventory, nullptr);
    EXPECT_TRUE(inventory->empty());
}

TEST(Inventory, FreeingLetsGoOfTheList) {
    ScratchEnv env;
    InstallHive(env, "user.reg");
    std::shared_ptr<InstalledInventory> shared = BuildInstalledInventory();
    std::weak_ptr<InstalledInventory> watch = shared;
    FreeInstalledInventory(shared);
    EXPECT_EQ(shared, nullptr);
    EXPECT_TRUE(watch.expired());

    std::unique_ptr<InstalledInventory> owned = BuildInstalledInventory();
    FreeInstalledInventory(owned);
    EXPECT_EQ(owned, nullptr);
}

}  // namespace
}  // namespace updrift
