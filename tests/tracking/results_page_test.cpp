/*
 * Tests how a results-page address reaches a browser: the Windows argument splitter, placeholder
 * expansion, the web-address check, and OpenResultsPage under browser mode 0 and mode 1. Each test
 * runs inside a ScratchEnv. LaunchRecorder scripts stand in for the opener, wine and custom
 * browsers, reached through UPDRIFT_OPEN_COMMAND, UPDRIFT_WINE_COMMAND or the template. A test
 * passes when the recorded argument lists match exactly, or when nothing was recorded.
 */
#include "tracking/results_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "core/text.h"
#include "platform/process_launch.h"
#include "support/scratch_env.h"
#include "tracking/launch_recorder.h"

namespace updrift {
namespace {

namespace fs = std::filesystem;
using test::LaunchRecorder;
using test::ScratchEnv;
using Arguments = std::vector<std::string>;

// The address carries a query with '&' and a percent escape; the tests expect it to arrive
// unchanged, with %41 not decoded.
constexpr char16_t kAddress[] = u"https://results.example/updrift?run=7&x=%41";
constexpr char kAddress8[] = "https://results.example/updrift?run=7&x=%41";

// Mode 1 uses `browser` as the command template; mode 0 goes to the default handler and ignores
// it.
std::unique_ptr<AppSettings> Settings(std::uint32_t browserMode, std::u16string_view browser) {
    auto settings = std::make_unique<AppSettings>();
    settings->BrowserMode = browserMode;
    settings->CustomBrowser = browser;
    return settings;
}

// Replaces every occurrence and resumes after the inserted text, so a value that contains the
// token is not rescanned; e.g. "{rec} %1" with "/r/record" gives u"/r/record %1".
std::u16string Replaced(std::string text, const std::string& token, const std::string& value) {
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
        text.replace(at, token.size(), value);
        at += value.size();
    }
    return Utf8ToUtf16(text);
}

// A prefix whose Program Files holds the browser of the default template.
void MakePrefixWithBrowser(const ScratchEnv& env) {
    const fs::path browser = env.Prefix() / "drive_c" / "Program Files" / "Internet Explorer";
    fs::create_directories(browser);
    test::WriteFileBytes(browser / "iexplore.exe", "MZ");
    fs::create_directories(env.Prefix() / "dosdevices");
    // The link target is relative to dosdevices, so "c:" reaches the prefix's drive_c.
    fs::create_directory_symlink("../drive_c", env.Prefix() / "dosdevices" / "c:");
    test::WriteFileBytes(env.Prefix() / "system.reg",
                         "WINE REGISTRY Version 2\n"
                         ";; All keys relative to \\\\Machine\n\n"
                         "#arch=win64\n\n"
                         "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] 1700000000\n"
                         "\"ProgramFilesDir\"=\"C:\\\\Program Files\"\n");
}

TEST(WindowsArguments, FollowTheArgvRulesOfWindowsPrograms) {
    ScratchEnv env;
    struct Case {
        std::u16string line;
        std::vector<std::u16string> expected;
    };
    const Case cases[] = {
        {u"a b\tc", {u"a", u"b", u"c"}},
        {u"  \"two words\"  c ", {u"two words", u"c"}},
        {u"C:\\dir\\x.html", {u"C:\\dir\\x.html"}},  // backslashes before no quote stay
        {u"a\\\"b", {u"a\"b"}},                      // odd count: literal quote
        {u"\"a\\\\\" b", {u"a\\", u"b"}},            // even count: quote closes
        {u"\"a\"\"b\" c", {u"a\"b", u"c"}},          // "" inside quotes
        {u"x\"y z\"w", {u"xy zw"}},
        {u"\"\" end", {u"", u"end"}},
        {u" \t ", {}},
    };
    for (const Case& c : cases) {
        // The line is printed on failure, since several cases differ only in backslashes and
        // quotes.
        EXPECT_EQ(SplitWindowsArguments(c.line), c.expected) << Utf16ToUtf8(c.line);
    }
}

TEST(BrowserCommand, ReplacesTheFirstPlaceholderOnly) {
    ScratchEnv env;
    struct Case {
        std::u16string commandTemplate;
        std::u16string expected;
        bool found;
    };
    // Only the first %1 becomes the address; without one, the line stays unchanged and
    // placeholderFound is false.
    const Case cases[] = {
        {u"browser %1", u"browser http://a/", true},
        {u"browser", u"browser", false},
        {u"browser %1 --again %1", u"browser http://a/ --again %1", true},
        {u"\"C:\\B\\b.exe\" \"%1\"", u"\"C:\\B\\b.exe\" \"http://a/\"", true},
        {u"browser --url=%1x", u"browser --url=http://a/x", true},
        {u"", u"", false},
    };
    for (const Case& c : cases) {
        const BrowserCommand command = ExpandBrowserCommand(u"http://a/", c.commandTemplate);
        EXPECT_EQ(command.commandLine, c.expected) << Utf16ToUtf8(c.commandTemplate);
        EXPECT_EQ(command.placeholderFound, c.found) << Utf16ToUtf8(c.commandTemplate);
    }
}

TEST(WebAddress, OnlyHttpAndHttpsWithoutBlanksQuotesOrControls) {
    ScratchEnv env;
    // Accepted are http or https in any case, including shell characters and non-ASCII text, none
    // of which a web address excludes.
    for (const std::u16string address : {u"http://a/", u"HTTPS://A/b?c=d&e=f",
                                         u"hTTp://x/;a$(b)`c`|d", u"https://h/\u00e9t\u00e9"}) {
        EXPECT_TRUE(IsWebAddress(address)) << Utf16ToUtf8(address);
    }
    // Rejected are other schemes, a missing "//", a leading dash or blank, and any blank, tab,
    // quote, newline, DEL or C1 control (\x85) anywhere.
    for (const std::u16string address :
         {u"", u"http:/a", u"http//a", u"ftp://a/", u"file:///etc/passwd", u"javascript:alert(1)",
          u"-http://a/", u"C:\\page.html", u"/usr/share/doc/index.html", u"http://a b/",
          u"http://a/\tb", u"http://a/\"b", u"http://a/\nb", u"http://a/\x7f", u"http://a/\x85",
          u" http://a/"}) {
        EXPECT_FALSE(IsWebAddress(address)) << Utf16ToUtf8(address);
    }
}

TEST(ResultsPage, CustomBrowserTemplatesStartTheRightProgramWithTheRightArguments) {
    ScratchEnv env;
    MakePrefixWithBrowser(env);
    struct Case {
        const char* name;
        std::string commandTemplate;        // {rec}: this case's recording program
        bool blankInFolder;                 // the recorder sits in a folder whose name has a blank
        bool throughWine;                   // the recorder stands in for wine
        std::optional<Arguments> expected;  // none: nothing may start
    };
    const std::string url = kAddress8;
    const Case cases[] = {
        {"address as the one argument", "{rec} %1", false, false, Arguments{url}},
        {"no placeholder: started without the address", "{rec}", false, false, Arguments{}},
        {"second placeholder stays", "{rec} --first %1 --again %1", false, false,
         Arguments{"--first", url, "--again", "%1"}},
        {"quotes of the template", "{rec} \"%1\" \"two words\" a\\\"b", false, false,
         Arguments{url, "two words", "a\"b"}},
        {"quoted program with a blank", "\"{rec}\" -new %1", true, false, Arguments{"-new", url}},
        {"unquoted program with a blank", "{rec} %1", true, false, Arguments{url}},
        {"default template through wine", "%ProgramFiles%\\Internet Explorer\\iexplore.exe %1",
         false, true, Arguments{"C:\\Program Files\\Internet Explorer\\iexplore.exe", url}},
        {"Windows program in any case", "c:\\program files\\INTERNET EXPLORER\\iexplore %1", false,
         true, Arguments{"c:\\program files\\INTERNET EXPLORER\\iexplore.exe", url}},
        {"empty template", "", false, false, std::nullopt},
        {"program taken from the address", "%1", false, false, std::nullopt},
        {"program that does not exist", "no-such-browser-for-updrift %1", false, false,
         std::nullopt},
        {"Windows program that does not exist", "C:\\Missing\\browser.exe %1", false, true,
         std::nullopt},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder =
            env.Root() / ((c.blankInFolder ? "case dir " : "case") + std::to_string(index++));
        LaunchRecorder recorder(folder);
        // A case that is not meant to go through wine gets a wine command that does not exist, so
        // a wrong route to wine starts nothing.
        env.Set("UPDRIFT_WINE_COMMAND",
                c.throughWine ? recorder.Script().string() : "/nonexistent/wine");
        const auto settings =
            Settings(1, Replaced(c.commandTemplate, "{rec}", recorder.Script().string()));

        const bool started = OpenResultsPage(kAddress, *settings);

        // ASSERT ends the test at the first wrong result instead of checking records that would
        // not exist.
        ASSERT_EQ(started, c.expected.has_value());
        if (c.expected) {
            // For the wine cases the first argument is the Windows path of the program, keeping
            // the template's letter case, with ".exe" added when it was left out.
            EXPECT_EQ(recorder.WaitForRecords(1), std::vector<Arguments>{*c.expected});
        } else {
            // Checked right away: OpenResultsPage returned false, so no start is expected that
            // could still arrive later.
            EXPECT_TRUE(recorder.Records().empty());
        }
    }
}

TEST(ResultsPage, BrowserModeZeroUsesTheDefaultHandlerAndIgnoresTheTemplate) {
    ScratchEnv env;
    LaunchRecorder opener(env.Root() / "opener");
    LaunchRecorder custom(env.Root() / "custom");
    env.Set("UPDRIFT_OPEN_COMMAND", opener.Script().string());
    // The custom template would record a start too, so an empty `custom` shows that mode 0 never
    // used it.
    const auto settings = Settings(0, Replaced("{rec} %1", "{rec}", custom.Script().string()));

    EXPECT_TRUE(OpenResultsPage(kAddress, *settings));

    EXPECT_EQ(opener.WaitForRecords(1), std::vector<Arguments>{{kAddress8}});
    EXPECT_TRUE(custom.Records().empty());
}

TEST(ResultsPage, HostileAddressesNeverReachAnyProgram) {
    ScratchEnv env;
    LaunchRecorder opener(env.Root() / "opener");
    LaunchRecorder custom(env.Root() / "custom");
    env.Set("UPDRIFT_OPEN_COMMAND", opener.Script().string());
    const fs::path marker = env.Root() / "pwned";
    const std::u16string hostile[] = {
        u"http://a/ --new-tab file:///etc/passwd",
        u"http://a/\"; touch " + Utf8ToUtf16(marker.string()) + u"; \"",
        u"http://a/;\ttouch",
        u"http://a/$(touch " + Utf8ToUtf16(marker.string()) + u")",
        u"-http://a/",
        u"--help",
        u"file:///etc/passwd",
        u"C:\\Windows\\notepad.exe",
        u"/bin/sh",
        u"javascript:alert(1)",
    };
    // Both modes must refuse every address before any program runs.
    for (std::uint32_t mode : {0u, 1u}) {
        const auto settings =
            Settings(mode, Replaced("{rec} %1", "{rec}", custom.Script().string()));
        for (const auto& address : hostile) {
            EXPECT_FALSE(OpenResultsPage(address, *settings))
                << mode << " " << Utf16ToUtf8(address);
        }
    }
    // A good address afterwards shows that nothing else was started before it.
    EXPECT_TRUE(OpenResultsPage(
        kAddress, *Settings(1, Replaced("{rec} %1", "{rec}", custom.Script().string()))));
    EXPECT_EQ(custom.WaitForRecords(1), std::vector<Arguments>{{kAddress8}});
    EXPECT_TRUE(opener.Records().empty());
    // The marker could only appear if a shell had run one of the embedded touch commands.
    EXPECT_FALSE(fs::exists(marker));
}

TEST(ResultsPage, ShellSyntaxInAWebAddressIsPassedOnAsPlainText) {
    ScratchEnv env;
    LaunchRecorder opener(env.Root() / "opener");
    LaunchRecorder custom(env.Root() / "custom");
    env.Set("UPDRIFT_OPEN_COMMAND", opener.Script().string());
    const fs::path marker = env.Root() / "pwned";
    // No blank, so it is a web address; only a shell would act on it.
    const std::string address = "http://a/x;touch${IFS}" + marker.string() + ";$(touch${IFS}" +
                                marker.string() + ")`touch${IFS}" + marker.string() + "`|&";

    EXPECT_TRUE(OpenResultsPage(Utf8ToUtf16(address), *Settings(0, u"")));
    EXPECT_TRUE(
        OpenResultsPage(Utf8ToUtf16(address),
                        *Settings(1, Replaced("{rec} %1", "{rec}", custom.Script().string()))));

    // Each program gets the whole string as one argument, proving it was never split or
    // interpreted.
    EXPECT_EQ(opener.WaitForRecords(1), std::vector<Arguments>{{address}});
    EXPECT_EQ(custom.WaitForRecords(1), std::vector<Arguments>{{address}});
    EXPECT_FALSE(fs::exists(marker));
}

TEST(ResultsPage, AnAddressIsNeverTakenAsTheProgram) {
    ScratchEnv env;
    // "http://evil/run" is also a relative path: http: / evil / run below the working folder.
    LaunchRecorder planted(env.Root() / "http:" / "evil", "run");
    LaunchRecorder custom(env.Root() / "custom");
    const fs::path previous = fs::current_path();
    // Working folder set to the root so that the relative path resolves to the planted script.
    fs::current_path(env.Root());
    // Shows that the address alone would resolve to a program, so the refusals below come from the
    // launcher declining to treat an address as the program.
    ASSERT_TRUE(PlanCommandLine(u"http://evil/run").has_value());  // it does name a program

    // Templates whose program token is the placeholder itself, also after leading blanks.
    for (const char* commandTemplate : {"%1", "%1 --flag", "  %1"}) {
        EXPECT_FALSE(
            OpenResultsPage(u"http://evil/run", *Settings(1, Utf8ToUtf16(commandTemplate))))
            << commandTemplate;
    }
    EXPECT_TRUE(OpenResultsPage(
        u"http://evil/run", *Settings(1, Replaced("{rec} %1", "{rec}", custom.Script().string()))));
    EXPECT_EQ(custom.WaitForRecords(1), std::vector<Arguments>{{"http://evil/run"}});
    fs::current_path(previous);
    // The planted script must never have run, not even from the accepted call just above.
    EXPECT_TRUE(planted.Records().empty());
}

TEST(ResultsPage, CommandLinesOverTheLimitStartNothing) {
    ScratchEnv env;
    MakePrefixWithBrowser(env);  // so that %ProgramFiles% expands (14 characters -> 16)
    LaunchRecorder recorder(env.Root() / "rec");
    const std::string head = recorder.Script().string() + " %1 ";
    // kAddress has 43 characters.
    const std::size_t address = std::char_traits<char16_t>::length(kAddress);
    auto withLength = [&](std::size_t commandLineLength, const std::string& tail) {
        // The placeholder's two characters become the address.
        const std::size_t pad = commandLineLength - (head.size() - 2 + address) - tail.size();
        return Utf8ToUtf16(head + std::string(pad, 'x') + tail);
    };

    // An expanded line of 1024 characters is refused; 558 shows that 1023 starts.
    EXPECT_FALSE(OpenResultsPage(kAddress, *Settings(1, withLength(1024, ""))));
    // A template that fits its field but not once its variables are expanded.
    const std::u16string growing =
        Utf8ToUtf16(head + std::string(1023 - head.size() - 14, 'x') + "%ProgramFiles%");
    ASSERT_EQ(growing.size(), 1023u);
    EXPECT_FALSE(OpenResultsPage(u"http://a/", *Settings(1, growing)));
    EXPECT_TRUE(recorder.Records().empty());

    EXPECT_TRUE(OpenResultsPage(kAddress, *Settings(1, withLength(1023, ""))));
    const auto records = recorder.WaitForRecords(1);
    ASSERT_EQ(records.size(), 1u);
    // Two arguments: the address, then the run of 'x' padding.
    ASSERT_EQ(records[0].size(), 2u);
    EXPECT_EQ(records[0][0], kAddress8);
}

TEST(CommandLine, LaunchReportsWhetherAProcessStarted) {
    ScratchEnv env;
    LaunchRecorder recorder(env.Root() / "rec");
    // The quoted pair stays one argument, as the recorded list shows.
    EXPECT_TRUE(LaunchCommandLine(Utf8ToUtf16(recorder.Script().string() + " one \"two three\"")));
    EXPECT_EQ(recorder.WaitForRecords(1), (std::vector<Arguments>{{"one", "two three"}}));

    EXPECT_FALSE(LaunchCommandLine(u""));
    EXPECT_FALSE(LaunchCommandLine(u"   "));
    EXPECT_FALSE(LaunchCommandLine(Utf8ToUtf16((env.Root() / "missing").string())));
    // A file that exists but may not be run.
    test::WriteFileBytes(env.Root() / "plain", "data");
    // WriteFileBytes sets no execute bit, so the file exists but cannot be started.
    EXPECT_FALSE(LaunchCommandLine(Utf8ToUtf16((env.Root() / "plain").string())));
}

}  // namespace
}  // namespace updrift
