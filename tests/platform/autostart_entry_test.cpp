/*
 * Checks that the Run key's Updrift value is stored as a desktop autostart file. Setting it writes
 * a [Desktop Entry] whose Exec line, decoded by the two local parsers, gives back the original
 * arguments, while reading, deleting and hand-written files map back to the registry value.
 * EntryKeys and ExecArguments reparse the file independently of the code under test.
 */
#include "platform/autostart_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "core/text.h"
#include "platform/registry.h"
#include "prefix_fixture.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

using test::ReadFileBytes;
using test::ScratchEnv;
using test::Utf16Bytes;
using test::WriteFileBytes;

constexpr std::u16string_view kRun = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The desktop file's [Desktop Entry] keys, read the way a session's autostart reads them.
std::map<std::string, std::string> EntryKeys(const std::string& text) {
    // Only keys inside [Desktop Entry] are collected; any other group header turns collection off,
    // and comments and blank lines are skipped. Keys are not trimmed, and a line without '=' maps
    // the whole line to itself, because npos + 1 wraps to 0.
    std::map<std::string, std::string> keys;
    std::istringstream in(text);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        if (line.starts_with("[")) {
            inGroup = line == "[Desktop Entry]";
        } else if (inGroup && !line.empty() && line[0] != '#') {
            auto equals = line.find('=');
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return keys;
}

// Exec= to arguments by the desktop-entry rules: string escapes first, then the quoting.
std::vector<std::string> ExecArguments(const std::string& value) {
    // First pass: \s, \n, \t and \r become their characters, and any other escaped character
    // stands for itself, so "\\\\" becomes one backslash. A lone trailing backslash is kept.
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char e = value[++i];
            unescaped += e == 's' ? ' ' : e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
        } else {
            unescaped += value[i];
        }
    }
    std::vector<std::string> args;
    std::string current;
    bool inArg = false;
    bool quoted = false;
    // Second pass: double quotes group text, a backslash inside quotes takes the next character
    // literally, and %% becomes %. For example "a b" c gives two arguments, a b and c, and ""
    // gives one empty argument because the quote sets inArg.
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        char c = unescaped[i];
        if (quoted) {
            if (c == '\\' && i + 1 < unescaped.size()) {
                current += unescaped[++i];
            } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
                current += '%';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == '"') {
            quoted = inArg = true;
        } else if (c == ' ') {
            // Runs of spaces produce no empty arguments, since only a started argument is pushed.
            if (inArg)
                args.push_back(current);
            current.clear();
            inArg = false;
        } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            current += '%';
            inArg = true;
            ++i;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg)
        args.push_back(current);
    return args;
}

class AutostartTest : public ::testing::Test {
protected:
    // The error code is returned rather than asserted so callers can check it against what they
    // expect.
    long SetRunValue(std::u16string_view text) {
        RegKey run;
        EXPECT_EQ(RegCreateKey(RegRoot::CurrentUser, kRun, run), kErrorSuccess);
        auto bytes = Utf16Bytes(text);
        return RegSetValue(run, u"Updrift", kRegSz, bytes.data(),
                           static_cast<std::uint32_t>(bytes.size()));
    }

    ScratchEnv env_;
};

TEST_F(AutostartTest, PathWithSpacesAndQuotesRoundTripsAndLaunchesTheProgram) {
    // Spaces, quotes, $, a backtick, a backslash and % all need quoting or escaping in Exec.
    const std::u16string program = u"/home/u/My \"Odd\" Apps/up$drift`x\\y 100%/updrift";
    const std::u16string command = QuoteExecArgument(program) + u" -b";
    ASSERT_EQ(SetRunValue(command), kErrorSuccess);

    auto keys = EntryKeys(ReadFileBytes(env_.AutostartFile()));
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Name"], "Updrift");
    EXPECT_EQ(keys["X-GNOME-Autostart-enabled"], "true");
    // Parsing Exec must give back exactly the program path and -b, proving the quoting survives
    // both unescaping passes.
    EXPECT_EQ(ExecArguments(keys["Exec"]), (std::vector<std::string>{Utf16ToUtf8(program), "-b"}));

    auto value = test::Query(RegRoot::CurrentUser, kRun, u"Updrift");
    ASSERT_EQ(value.result, kErrorSuccess);
    EXPECT_EQ(value.type, kRegSz);
    EXPECT_EQ(value.data, Utf16Bytes(command));

    // Deleting the value removes the file; a second delete reports that the value is not found.
    RegKey run{RegRoot::CurrentUser, std::u16string(kRun)};
    EXPECT_EQ(RegDeleteValue(run, u"Updrift"), kErrorSuccess);
    EXPECT_FALSE(std::filesystem::exists(env_.AutostartFile()));
    EXPECT_EQ(test::Query(RegRoot::CurrentUser, kRun, u"Updrift").result, kErrorFileNotFound);
    EXPECT_EQ(RegDeleteValue(run, u"Updrift"), kErrorFileNotFound);
}

TEST_F(AutostartTest, PlainPathQuotesAsTheRunCommandFormatDoes) {
    // A path whose only special character is a space is simply wrapped in double quotes.
    EXPECT_EQ(QuoteExecArgument(u"/opt/Updrift App/updrift") + u" -b",
              u"\"/opt/Updrift App/updrift\" -b");
}

TEST_F(AutostartTest, AnyTextReadsBackIdentical) {
    // The texts cover empty input, blanks at the edges, % sequences, backslashes, control
    // characters and characters outside the BMP.
    const std::u16string texts[] = {
        u"\"/usr/bin/updrift\" -b",           u"",
        u" leading and trailing blanks ",     u"percent %1 %% %U 50%",
        u"back\\slash \\\\ \\s \\n end\\",    u"line\nbreak\ttab\rreturn",
        u"caf\u00e9 \u4e2d\u6587 \U0001F600", u"C:\\Program Files\\Updrift\\updrift.exe -b",
    };
    for (const auto& text : texts) {
        ASSERT_EQ(SetRunValue(text), kErrorSuccess);
        std::string file = ReadFileBytes(env_.AutostartFile());
        // One line per key: nothing in the text may break the entry apart.
        EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 8) << file;
        std::u16string read;
        ASSERT_EQ(ReadAutostartCommand(env_.AutostartFile(), read), kErrorSuccess);
        EXPECT_EQ(read, text) << file;
    }
}

TEST_F(AutostartTest, HandWrittenEntriesAreRead) {
    // The Exec in the other group must be ignored. In the expected result, the spaces around '='
    // and the trailing \r are dropped, while the inner double space is kept.
    WriteFileBytes(env_.AutostartFile(),
                   "# made by hand\n[Desktop Action Other]\nExec=wrong\n\n[Desktop Entry]\n"
                   "Name=Updrift\nExec = /usr/bin/updrift  -b\r\nHidden=false\n");
    std::u16string command;
    ASSERT_EQ(ReadAutostartCommand(env_.AutostartFile(), command), kErrorSuccess);
    EXPECT_EQ(command, u"/usr/bin/updrift  -b");

    // The value exists as long as the file does, even without an Exec line.
    WriteFileBytes(env_.AutostartFile(), "[Desktop Entry]\nName=Updrift\n");
    auto value = test::Query(RegRoot::CurrentUser, kRun, u"Updrift");
    EXPECT_EQ(value.result, kErrorSuccess);
    EXPECT_EQ(value.data, Utf16Bytes(u""));
}

TEST_F(AutostartTest, RunKeyWorksWithoutAnyPrefix) {
    // With WINEPREFIX pointing at a missing folder, the Run key still opens, starts empty and
    // accepts a value.
    env_.Set("WINEPREFIX", (env_.Root() / "missing").string());
    RegKey run;
    ASSERT_EQ(RegOpenKey(RegRoot::CurrentUser, kRun, run), kErrorSuccess);
    EXPECT_EQ(RegQueryValue(run, u"Updrift", nullptr, nullptr, nullptr), kErrorFileNotFound);
    ASSERT_EQ(SetRunValue(u"\"/usr/bin/updrift\" -b"), kErrorSuccess);
    std::uint32_t size = 0;
    EXPECT_EQ(RegQueryValue(run, u"Updrift", nullptr, nullptr, &size), kErrorSuccess);
    // The command is 21 characters; with its terminator that is 22 UTF-16 units, or 44 bytes.
    EXPECT_EQ(size, 2 * (21 + 1));
}

}  // namespace
}  // namespace updrift
