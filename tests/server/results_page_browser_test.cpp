// The results page as a browser renders it: headless Chromium loads the page of the last report
// and hands back the document it built. Runs where Debian's chromium is installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include "child_process.h"
#include "server_test_support.h"

namespace updrift::server::test {
namespace {

using namespace std::chrono_literals;

std::string FindChromium() {
    // Only an executable file at one of the two usual install paths counts.
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (access(path, X_OK) == 0)
            return path;
    }
    return "";
}

TEST(ResultsPageBrowserTest, ChromiumShowsTheProgramsOfTheLastReport) {
    std::string chromium = FindChromium();
    if (chromium.empty())
        GTEST_SKIP() << "chromium is not installed";

    // The angle brackets in "Baz <Tool>" test that the page escapes product names.
    Catalog catalog;
    catalog.products.push_back(MakeProduct("Foo Editor", {MakeRelease("foo-2.0", "2.0")}));
    catalog.products.push_back(MakeProduct("Bar Player", {MakeRelease("bar-3.1b", "3.1", true)}));
    catalog.products.push_back(MakeProduct("Baz <Tool>", {MakeRelease("baz-5.0", "5.0")}));
    RunningServer server(catalog);

    // The first report detects an older Foo Editor, and the page must show the last report's
    // version instead.
    ClientReport first;
    first.detected = {{"file", "Foo Editor", "Example Software", "0.9"}};
    ASSERT_TRUE(server.PostReport(BuildClientReport(first)));
    ClientReport last;
    last.detected = {{"file", "Foo Editor", "Example Software", "1.0"},
                     {"file", "Bar Player", "Example Software", "3.0"},
                     {"reg", "Baz <Tool>", "Example Software", "5.0"}};
    auto res = server.PostReport(BuildClientReport(last));
    ASSERT_TRUE(res);
    // The answer's url is the results page a client would open.
    ClientAnswer answer = ReadAnswerLikeClient(res->body);
    ASSERT_FALSE(answer.url.empty());

    updrift::test::ScratchEnv env;
    // A profile in the scratch root keeps the run free of any existing browser state.
    std::string profile = (env.Root() / "chromium-profile").string();
    // --dump-dom prints the document Chromium built to standard output and exits. The other flags
    // keep the headless run from background network work and first-run steps.
    ChildProcess browser({chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                          "--disable-background-networking", "--disable-component-update",
                          "--disable-sync", "--user-data-dir=" + profile, "--dump-dom",
                          answer.url});
    ASSERT_TRUE(browser.Started());
    // Reads until the browser closes its output or 120 s pass, then allows 60 s more for it to
    // exit.
    std::string dom = browser.ReadRest(120s);
    EXPECT_EQ(browser.Wait(60s), 0);

    ASSERT_NE(dom.find("<table id=\"programs\">"), std::string::npos) << dom.substr(0, 2000);
    // Foo Editor 1.0 has 2.0 as a new update, Bar Player 3.0 has beta 3.1, and Baz 5.0 is current.
    // That gives one new update, one beta update, and three programs.
    EXPECT_NE(dom.find("1 new update, 1 beta update for 3 detected programs."), std::string::npos);
    EXPECT_NE(dom.find("<td class=\"name\">Foo Editor</td><td class=\"installed\">1.0</td>"
                       "<td class=\"newest\">2.0</td><td class=\"status\">Update available</td>"),
              std::string::npos)
        << "the last report's Foo Editor, not the first one's";
    EXPECT_NE(dom.find("<td class=\"name\">Bar Player</td>"), std::string::npos);
    EXPECT_NE(dom.find("<td class=\"status\">Beta available</td><td class=\"beta\">Yes</td>"),
              std::string::npos);
    // The browser read the name as text: it built no element from it.
    EXPECT_NE(dom.find("<td class=\"name\">Baz &lt;Tool&gt;</td>"), std::string::npos);
    // The serialized DOM writes element names in lowercase, so a "<tool>" would appear if the name
    // had become an element.
    EXPECT_EQ(dom.find("<tool>"), std::string::npos);
}

}  // namespace
}  // namespace updrift::server::test
