// The inventory of a prefix that Wine itself made and filled, compared with what Wine's own
// "reg query" lists. Runs only where Wine is installed.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <array>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/ascii_case.h"
#include "core/text.h"
#include "detection/inventory.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

namespace fs = std::filesystem;
using test::ScratchEnv;

// Returns the first name that is executable. A name containing a slash is tried as it stands; any
// other name is looked up in each PATH folder in turn, using /usr/bin:/bin when PATH is unset. The
// result is empty when nothing is found.
std::string FindProgram(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (std::string(name).find('/') != std::string::npos) {
            if (::access(name, X_OK) == 0)
                return name;
            continue;
        }
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        std::size_t start = 0;
        // Allowing start to equal the size lets an empty last entry after a trailing colon be
        // tried, which yields the bare name relative to the current folder.
        while (start <= dirs.size()) {
            std::size_t end = dirs.find(':', start);
            if (end == std::string::npos)
                end = dirs.size();
            fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate.string();
            start = end + 1;
        }
    }
    return {};
}

// Runs a shell command line (arguments are our own fixed texts) and gives its output.
bool RunCommand(const std::string& command, std::string* output = nullptr) {
    // stderr is discarded so Wine's messages stay out of the parsed text. stdout is read to its
    // end in 4096-byte chunks.
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return false;
    std::array<char, 4096> chunk;
    std::string text;
    std::size_t count;
    while ((count = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        text.append(chunk.data(), count);
    // Success means pclose reported an exit status of zero. The output is handed over even when
    // the command fails.
    int status = ::pclose(pipe);
    if (output)
        *output = text;
    return status == 0;
}

// The values of one registry key as reg query prints them, looked up by value name.
struct WineKey {
    std::map<std::string, std::pair<std::string, std::string>> values;  // name -> (type, data)
};

// "reg query <key> /s": a line per key, then "    name    REG_TYPE    data" per value.
std::vector<WineKey> ParseRegQuery(const std::string& text, const std::string& parent) {
    std::vector<WineKey> keys;
    // Value lines start with four spaces, and the lazy first group stops at the first run of four
    // spaces. Three or four spaces may follow the type, so a value with empty data still matches.
    const std::regex valueLine(R"(^    (.*?)    (REG_[A-Z_]+)    ?(.*)$)");
    std::size_t start = 0;
    bool inSubkey = false;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Every key line resets inSubkey. Only a key exactly one level below parent starts an
        // entry, so the values of the parent itself and of deeper keys are skipped.
        if (line.rfind("HKEY_", 0) == 0) {
            // Only the direct subkeys of the Uninstall key are entries.
            std::string rest = line.size() > parent.size() ? line.substr(parent.size()) : "";
            inSubkey = line.rfind(parent, 0) == 0 && rest.size() > 1 && rest[0] == '\\' &&
                       rest.find('\\', 1) == std::string::npos;
            if (inSubkey)
                keys.emplace_back();
            continue;
        }
        std::smatch match;
        if (inSubkey && std::regex_match(line, match, valueLine)) {
            // inSubkey is true only after an entry was added, so keys.back() is the record of the
            // current key.
            keys.back().values[match[1]] = {match[2], match[3]};
        }
    }
    return keys;
}

TEST(InventoryOfWinePrefix, EqualsWhatWineListsForBothUninstallKeys) {
    const std::string wine = FindProgram({"wine64", "/usr/lib/wine/wine64", "wine"});
    const std::string wineserver =
        FindProgram({"wineserver", "/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver"});
    if (wine.empty() || wineserver.empty())
        GTEST_SKIP() << "Wine is not installed";

    // wineboot creates the prefix inside the scratch environment. Debug output is silenced and the
    // Mono and Gecko installs are disabled, so the run needs no interaction.
    ScratchEnv env;
    env.Set("WINEDEBUG", "-all");
    env.Set("WINEDLLOVERRIDES", "mscoree,mshtml=");  // no Mono or Gecko prompts
    ASSERT_TRUE(RunCommand("'" + wine + "' wineboot -i")) << "wineboot failed";

    const std::string machine =
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    const std::string user =
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    // One import instead of a "reg add" per value: every Wine command costs seconds.
    const std::string entries =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[" +
        machine +
        "\\GammaApp]\r\n"
        "\"DisplayName\"=\"Gamma App\"\r\n"
        "\"DisplayVersion\"=\"2.0\"\r\n"
        "\"Publisher\"=\"Gamma Corp\"\r\n\r\n"
        "[" +
        machine +
        "\\HiddenOne]\r\n"
        "\"DisplayName\"=\"Hidden One\"\r\n"
        "\"SystemComponent\"=dword:00000001\r\n\r\n"
        "[" +
        machine +
        "\\Patch]\r\n"
        "\"DisplayName\"=\"Gamma Patch\"\r\n"
        "\"ParentKeyName\"=\"GammaApp\"\r\n\r\n"
        "[" +
        machine +
        "\\{6D1B2E7C-1234-4ABC-9DEF-00AA11BB22CC}]\r\n"
        "\"DisplayName\"=\"delta tool\"\r\n"
        "\"Publisher\"=\"Delta\"\r\n\r\n"
        "[" +
        user +
        "\\GammaUser]\r\n"
        "\"DisplayName\"=\"GAMMA APP\"\r\n"
        "\"DisplayVersion\"=\"2.1\"\r\n\r\n";
    const fs::path importFile = env.Root() / "entries.reg";
    test::WriteFileBytes(importFile, entries);
    // A single reg import of the whole file replaces one reg add per value.
    ASSERT_TRUE(RunCommand("'" + wine + "' reg import '" + importFile.string() + "'"));

    std::string userText, machineText;
    ASSERT_TRUE(RunCommand("'" + wine + "' reg query '" + user + "' /s", &userText));
    ASSERT_TRUE(RunCommand("'" + wine + "' reg query '" + machine + "' /s", &machineText));
    // Waiting for wineserver to exit leaves the hives on disk before the inventory reads them. Its
    // result is not checked.
    RunCommand("'" + wineserver + "' -w");  // the hives are on disk once the server has gone

    // What Wine lists, filtered the way the uninstall list is shown to users.
    std::vector<std::array<std::string, 3>> expected;
    // Rows are gathered from the user list first and the machine list second. The stable sort then
    // keeps the user's entry first among names that fold equal.
    for (const auto* text : {&userText, &machineText}) {
        for (const WineKey& key : ParseRegQuery(*text, text == &userText ? user : machine)) {
            auto get = [&](const char* name) {
                auto found = key.values.find(name);
                return found == key.values.end() ? std::string() : found->second.second;
            };
            // Three kinds of key are dropped: those whose SystemComponent is a REG_DWORD printed
            // as 0x1, those with a non-empty ParentKeyName, and those without a DisplayName. This
            // removes the imported Hidden One and Gamma Patch.
            auto component = key.values.find("SystemComponent");
            if (component != key.values.end() && component->second.first == "REG_DWORD" &&
                component->second.second == "0x1") {
                continue;
            }
            if (!get("ParentKeyName").empty() || get("DisplayName").empty())
                continue;
            expected.push_back({get("DisplayName"), get("Publisher"), get("DisplayVersion")});
        }
    }
    // Sorting uses only the ASCII-lowered display name, the order the inventory must match.
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        return AsciiLowered(a[0]) < AsciiLowered(b[0]);
    });
    // The parse itself found what was added.
    ASSERT_GE(expected.size(), 3u);

    auto inventory = BuildInstalledInventory();
    ASSERT_NE(inventory, nullptr);
    std::vector<std::array<std::string, 3>> actual;
    for (const InstalledProgram& p : *inventory) {
        actual.push_back({Utf16ToUtf8(p.displayName.View()), Utf16ToUtf8(p.publisher.View()),
                          Utf16ToUtf8(p.displayVersion.View())});
    }
    EXPECT_EQ(actual, expected);
    // "GAMMA APP" and "Gamma App" fold equal, so the user's entry comes first. "delta tool" sorts
    // before both because 'd' comes before 'g'.
    const std::vector<std::array<std::string, 3>> added = {
        {"delta tool", "Delta", ""}, {"GAMMA APP", "", "2.1"}, {"Gamma App", "Gamma Corp", "2.0"}};
    for (const auto& row : added) {
        EXPECT_NE(std::find(actual.begin(), actual.end(), row), actual.end()) << row[0];
    }
}

}  // namespace
}  // namespace updrift
