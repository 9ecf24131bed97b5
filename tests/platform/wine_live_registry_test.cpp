// Our reader against Wine's own answers on a fresh prefix. Runs only where Wine is installed;
// the prefix is made once for the whole suite (wineboot takes a while).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>

#include "core/ascii_case.h"
#include "core/text.h"
#include "platform/environment.h"
#include "platform/registry.h"
#include "platform/windows_version.h"
#include "platform/wine_prefix.h"
#include "prefix_fixture.h"
#include "support/pe_fixture.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::RunProgram;
using test::ScratchEnv;

// wine64 as Debian installs it (not always on PATH), else whatever "wine" is.
std::string FindTool(const char* name, const char* packaged) {
    // Asks the shell's `command -v`, which succeeds only when the name resolves on PATH, and
    // discards what it prints. A name found this way is returned bare, so later runs resolve it
    // the same way.
    if (RunProgram({"sh", "-c", std::string("command -v ") + name}, "/dev/null"))
        return name;
    if (fs::exists(packaged))
        return packaged;
    // An empty result means the tool is not installed. SetUpTestSuite then builds nothing, and
    // SetUp skips every test.
    return {};
}

// All tests share one prefix through the static members. SetUpTestSuite builds it once, and each
// test compares our registry and environment code with what Wine's own reg and cmd report for it.
class WineLiveRegistry : public ::testing::Test {
protected:
    // Runs in this order: find the tools, point WINEPREFIX into a scratch root, boot the prefix,
    // import the test values, then wait for the server to save the hives. If either tool is
    // missing it returns early with env_ null and ready_ false.
    static void SetUpTestSuite() {
        // When wine64 is chosen here, VersionAndArchitectureOfAFreshPrefix expects PrefixIs64Bit
        // to be true.
        wine_ = FindTool("wine64", "/usr/lib/wine/wine64");
        if (wine_.empty())
            wine_ = FindTool("wine", "/usr/bin/wine");
        wineserver_ = FindTool("wineserver", "/usr/lib/wine/wineserver");
        if (wine_.empty() || wineserver_.empty())
            return;
        env_ = std::make_unique<ScratchEnv>();
        env_->Set("WINEPREFIX", (env_->Root() / "wine").string());
        // Silencing Wine's debug channels keeps the log down to the commands' own output, which
        // SetUp shows on failure. Removing both display variables leaves Wine no display to open
        // windows on.
        env_->Set("WINEDEBUG", "-all");
        env_->Unset("DISPLAY");
        env_->Unset("WAYLAND_DISPLAY");
        const fs::path log = env_->Root() / "wine.log";
        // ready_ records whether wineboot succeeded. The import below runs only when it did.
        ready_ = RunProgram({wine_, "wineboot", "-i"}, log);
        // One import instead of a "reg add" per value: each start of Wine costs seconds.
        const std::u16string import =
            u"Windows Registry Editor Version 5.00\r\n\r\n"
            u"[HKEY_CURRENT_USER\\Software\\UpdriftLive]\r\n"
            u"@=\"default text\"\r\n"
            u"\"Sz\"=\"quote \\\" back \\\\ end\"\r\n"
            u"\"Empty\"=\"\"\r\n"
            u"\"Expand\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,"
            u"25,00,"
            u"5c,00,78,00,00,00\r\n"
            u"\"Multi\"=hex(7):6f,00,6e,00,65,00,00,00,74,00,77,00,6f,00,00,00,00,00\r\n"
            u"\"Dw\"=dword:12345678\r\n"
            u"\"Bin\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,"
            u"\\\r\n"
            u"  18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,2f\r\n"
            u"\"Caf\u00e9\"=\"\u00e9t\u00e9 \u4e2d\"\r\n\r\n"
            u"[HKEY_CURRENT_USER\\Software\\UpdriftLive\\Sub]\r\n\"X\"=\"y\"\r\n\r\n"
            u"[HKEY_LOCAL_MACHINE\\Software\\UpdriftLive\\Deep\\Deeper]\r\n\"X\"=\"y\"\r\n";
        std::string bytes = "\xFF\xFE";
        for (char16_t c : import) {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
        const fs::path importFile = env_->Root() / "live.reg";
        test::WriteFileBytes(importFile, bytes);
        // The && short-circuits, so reg import never runs on a prefix that failed to boot.
        ready_ = ready_ && RunProgram({wine_, "reg", "import", importFile.string()}, log);
        // The server writes the hives when it ends.
        RunProgram({wineserver_, "-w"}, "/dev/null");
        // The log is read only on failure. SetUp's assertion then prints it.
        if (!ready_)
            setUpLog_ = ReadFileBytes(log);
    }

    // The server is killed only when env_ exists, that is, only when the tools were found.
    // Resetting env_ afterwards removes the scratch environment.
    static void TearDownTestSuite() {
        if (env_)
            RunProgram({wineserver_, "-k"}, "/dev/null");
        env_.reset();
    }

    // A missing Wine skips the test, while a failed boot or import fails it.
    void SetUp() override {
        if (wine_.empty() || wineserver_.empty())
            GTEST_SKIP() << "Wine is not installed";
        ASSERT_TRUE(ready_) << setUpLog_;
    }

    // What "reg query" prints, as lines "name|TYPE|data" and the full names of subkeys.
    struct Listing {
        // One "name|TYPE|data" string per value, in listing order. The default value has an empty
        // name.
        std::vector<std::string> values;
        // The last path component of each subkey, in listing order.
        std::vector<std::string> subkeys;
    };

    // Parses reg query output. "HKEY_" lines are either the key itself or a subkey, and value
    // lines are indented four spaces. For "    Dw    REG_DWORD    0x12345678", typeAt is 2 and
    // dataAt is 15 after the indent is cut, giving name "Dw", type "REG_DWORD" and data
    // "0x12345678". A value with no data has no third field, so dataAt is npos and the data is
    // empty.
    static Listing WineListing(const std::string& key) {
        const fs::path out = env_->Root() / "query.txt";
        EXPECT_TRUE(RunProgram({wine_, "reg", "query", key}, out)) << ReadFileBytes(out);
        Listing listing;
        std::istringstream in(ReadFileBytes(out));
        std::string line;
        while (std::getline(in, line)) {
            // reg's lines end in CRLF, and getline leaves the CR behind.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.starts_with("HKEY_")) {
                // The queried key is echoed back, possibly in another letter case, so it is
                // matched without case and is not counted as a subkey.
                if (!EqualsNoCase(line, key))
                    listing.subkeys.push_back(line.substr(line.rfind('\\') + 1));
                continue;
            }
            if (!line.starts_with("    "))
                continue;
            line = line.substr(4);
            std::size_t typeAt = line.find("    REG_");
            std::size_t dataAt = line.find("    ", typeAt + 4);
            std::string name = line.substr(0, typeAt);
            std::string type = line.substr(typeAt + 4, dataAt - typeAt - 4);
            std::string data = dataAt == std::string::npos ? "" : line.substr(dataAt + 4);
            if (type == "REG_QWORD" || type == "REG_LINK")
                continue;  // reg cannot show these
            if (!IsAscii(name + data))
                continue;  // printed in the console's code page
            // "(Default)" is mapped to an empty name to line up with the empty name our
            // enumeration gives the default value.
            listing.values.push_back((name == "(Default)" ? "" : name) + "|" + type + "|" + data);
        }
        return listing;
    }

    // Opens the key with our reader and enumerates values by index until a call fails. It queries
    // each value by name and formats it exactly like WineListing. A failed open is only an EXPECT,
    // so the comparison still runs and reports the difference.
    static Listing OurListing(RegRoot root, std::u16string_view path) {
        Listing listing;
        RegKey key;
        EXPECT_EQ(RegOpenKey(root, path, key), kErrorSuccess) << Utf16ToUtf8(path);
        std::u16string name;
        std::uint32_t type = 0;
        for (std::uint32_t i = 0; RegEnumValue(key, i, name, &type) == kErrorSuccess; ++i) {
            auto value = test::Query(root, path, name);
            std::string line = Utf16ToUtf8(name) + "|" + TypeName(type) + "|";
            // 11 and 6 are REG_QWORD and REG_LINK, the two types WineListing drops, so both sides
            // skip the same values.
            if (type == 11 || type == 6)
                continue;
            line += Shown(type, value.data);
            // Non-ASCII names or data are dropped here as WineListing drops them. The type names
            // are always ASCII, so filtering the whole line has the same effect.
            if (!IsAscii(line))
                continue;
            listing.values.push_back(line);
        }
        for (const auto& subkey : test::Subkeys(root, path))
            listing.subkeys.push_back(Utf16ToUtf8(subkey));
        return listing;
    }

    // Spells the types as reg prints them. An unknown type becomes "type N", which never matches
    // reg's output, so it shows up as a mismatch.
    static std::string TypeName(std::uint32_t type) {
        switch (type) {
            case kRegNone:
                return "REG_NONE";
            case kRegSz:
                return "REG_SZ";
            case kRegExpandSz:
                return "REG_EXPAND_SZ";
            case kRegBinary:
                return "REG_BINARY";
            case kRegDword:
                return "REG_DWORD";
            case kRegMultiSz:
                return "REG_MULTI_SZ";
            default:
                return "type " + std::to_string(type);
        }
    }

    // The data as reg.exe prints it.
    static std::string Shown(std::uint32_t type, const std::vector<unsigned char>& data) {
        // 16 bytes holds the longest text written here: "0x" plus 8 hex digits plus the
        // terminator, 11 bytes in all.
        char buffer[16];
        switch (type) {
            case kRegSz:
            case kRegExpandSz:
                // The data is UTF-16 bytes. The NUL terminator that the registry stores does not
                // appear in the text compared.
                return Utf16ToUtf8(Utf16FromBytes(data.data(), data.size()));
            case kRegDword: {
                // Assembles the value little-endian, then prints it in lowercase hex without
                // padding as reg does. Bytes 78 56 34 12 give "0x12345678".
                std::uint32_t number = data[0] | (data[1] << 8) | (data[2] << 16) | (data[3] << 24);
                std::snprintf(buffer, sizeof buffer, "0x%x", number);
                return buffer;
            }
            // Joins the strings with a literal backslash and zero, as reg shows them. For "a" then
            // "bc", the first part advances start by 2*(1+1)=4 bytes, and the result is "a\0bc".
            case kRegMultiSz: {
                std::string text;
                std::size_t start = 0;
                // Continues while at least one whole UTF-16 unit is left. An empty part is the
                // final terminator and ends the list.
                while (start + 1 < data.size()) {
                    auto part = Utf16FromBytes(data.data() + start, data.size() - start);
                    if (part.empty())
                        break;
                    if (!text.empty())
                        text += "\\0";
                    text += Utf16ToUtf8(part);
                    start += 2 * (part.size() + 1);
                }
                return text;
            }
            // Binary and all other types print as uppercase hex pairs run together. For example,
            // bytes 00 0A FF give "000AFF".
            default: {
                std::string text;
                for (unsigned char b : data) {
                    std::snprintf(buffer, sizeof buffer, "%02X", b);
                    text += buffer;
                }
                return text;
            }
        }
    }

    // Any byte of 0x80 or above belongs to a multi-byte UTF-8 character. reg prints those through
    // the console code page, so they cannot be compared byte for byte.
    static bool IsAscii(const std::string& text) {
        for (char c : text) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
        }
        return true;
    }

    static bool EqualsNoCase(const std::string& a, const std::string& b) {
        return EqualsAsciiNoCase(std::string_view(a), std::string_view(b));
    }

    // Wine's services go on adding keys of their own (NetworkCards, ...) after the hives were
    // saved; for such keys `wineMayHaveMore` lets Wine list extra subkeys, ours still in its order.
    static void ExpectSameListing(RegRoot root, const std::u16string& path,
                                  bool wineMayHaveMore = false) {
        // Turns the root enum into the prefix reg expects in front of the path.
        const std::string rootName =
            root == RegRoot::CurrentUser ? "HKEY_CURRENT_USER\\" : "HKEY_LOCAL_MACHINE\\";
        Listing wine = WineListing(rootName + Utf16ToUtf8(path));
        Listing ours = OurListing(root, path);
        EXPECT_EQ(ours.values, wine.values) << Utf16ToUtf8(path);
        if (!wineMayHaveMore) {
            EXPECT_EQ(ours.subkeys, wine.subkeys) << Utf16ToUtf8(path);
            return;
        }
        // Keeps Wine's subkeys that ours also lists, in Wine's order. Equality with ours then
        // means we list nothing Wine lacks and keep Wine's order.
        std::vector<std::string> common;
        for (const auto& name : wine.subkeys) {
            if (std::find(ours.subkeys.begin(), ours.subkeys.end(), name) != ours.subkeys.end())
                common.push_back(name);
        }
        EXPECT_EQ(ours.subkeys, common) << Utf16ToUtf8(path);
        // Allows Wine at most three extra subkeys. With 10 of ours, 13 from Wine passes and 14
        // fails.
        EXPECT_GE(ours.subkeys.size() + 3, wine.subkeys.size()) << Utf16ToUtf8(path);
    }

    // Bare name or full path of the launcher, or empty when none was found.
    static inline std::string wine_;
    static inline std::string wineserver_;
    // Null until both tools are found. It owns the scratch root that holds the prefix, the log and
    // query outputs.
    static inline std::unique_ptr<ScratchEnv> env_;
    // True only when both wineboot and the import succeeded.
    static inline bool ready_ = false;
    // Filled only when setup failed, for SetUp's message.
    static inline std::string setUpLog_;
};

TEST_F(WineLiveRegistry, ValuesAndSubkeysMatchRegQuery) {
    // The imported key with its subkey "Sub". Non-ASCII entries drop out of both sides of this
    // comparison.
    ExpectSameListing(RegRoot::CurrentUser, u"Software\\UpdriftLive");
    // Wine keeps other characters as escapes in user.reg.
    EXPECT_EQ(test::Query(RegRoot::CurrentUser, u"Software\\UpdriftLive", u"CAF\u00e9").data,
              test::Utf16Bytes(u"\u00e9t\u00e9 \u4e2d"));
    // The imported machine key has no values and one subkey, "Deep".
    ExpectSameListing(RegRoot::LocalMachine, u"Software\\UpdriftLive");
    ExpectSameListing(RegRoot::LocalMachine, u"Software\\Microsoft\\Windows NT\\CurrentVersion",
                      true);
    ExpectSameListing(RegRoot::LocalMachine, u"Software\\Microsoft\\Windows\\CurrentVersion", true);
    // The environment key gets the strict subkey comparison.
    ExpectSameListing(RegRoot::LocalMachine,
                      u"System\\CurrentControlSet\\Control\\Session Manager\\Environment");
}

// Builds "%ProgramFiles%;%ProgramFiles(x86)%;..." and has Wine's cmd echo it expanded. Our
// ExpandEnvironmentStrings must produce the same text from the registry alone.
TEST_F(WineLiveRegistry, EnvironmentMatchesWhatProgramsInThePrefixSee) {
    const std::string names[] = {"ProgramFiles",
                                 "ProgramFiles(x86)",
                                 "CommonProgramFiles",
                                 "SystemRoot",
                                 "windir",
                                 "SystemDrive",
                                 "ALLUSERSPROFILE",
                                 "ProgramData",
                                 "PUBLIC",
                                 "USERPROFILE",
                                 "APPDATA",
                                 "LOCALAPPDATA",
                                 "ComSpec"};
    std::string echoed;
    for (const auto& name : names) echoed += (echoed.empty() ? "%" : ";%") + name + "%";
    const fs::path out = env_->Root() / "echo.txt";
    ASSERT_TRUE(RunProgram({wine_, "cmd", "/c", "echo", echoed}, out));
    std::string wine = ReadFileBytes(out);
    while (!wine.empty() && (wine.back() == '\n' || wine.back() == '\r')) wine.pop_back();
    EXPECT_EQ(Utf16ToUtf8(ExpandEnvironmentStrings(Utf8ToUtf16(echoed))), wine);
    EXPECT_EQ(ProgramFilesDirectory(), u"C:\\Program Files");
}

// 2 is VER_PLATFORM_WIN32_NT and 1 is VER_NT_WORKSTATION, the values a fresh desktop prefix
// reports.
TEST_F(WineLiveRegistry, VersionAndArchitectureOfAFreshPrefix) {
    WindowsVersionInfo info;
    ASSERT_TRUE(ReadWindowsVersionInfo(info));
    EXPECT_EQ(info.platformId, 2u);
    EXPECT_GE(info.major, 6u);
    EXPECT_GT(info.build, 0u);
    EXPECT_EQ(info.productType, 1);
    // The prefix is expected to be 64-bit exactly when SetUpTestSuite picked a wine64 launcher.
    EXPECT_EQ(PrefixIs64Bit(), wine_.find("wine64") != std::string::npos);
}

}  // namespace
}  // namespace updrift
