// updrift-server as a user runs it: import a catalog, serve on a free port, stop on a signal.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <regex>

#include "build_config.h"
#include "child_process.h"
#include "core/scramble.h"
#include "support/scratch_env.h"

namespace updrift::server::test {
namespace {

using namespace std::chrono_literals;

// UPDRIFT_BIN_DIR comes from the build and names the directory holding the built binaries.
std::string ServerBinary() {
    return std::string(UPDRIFT_BIN_DIR) + "/updrift-server";
}
std::string SampleCatalog() {
    return std::string(build::kSourceDir) + "/server/catalog/sample-catalog.xml";
}

int PortFromBanner(const std::string& line) {
    std::smatch match;
    if (!std::regex_search(line, match, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))")))
        return 0;
    return std::stoi(match[1]);
}

class ServerBinaryTest : public ::testing::Test {
protected:
    // Each test gets its own database under its scratch root.
    std::string Db() const { return (env_.Root() / "data" / "server.db").string(); }
    updrift::test::ScratchEnv env_;
};

TEST_F(ServerBinaryTest, HelpNamesTheCommandsAndOptions) {
    ChildProcess help({ServerBinary(), "--help"});
    ASSERT_TRUE(help.Started());
    std::string text = help.ReadRest(10s);
    EXPECT_EQ(help.Wait(10s), 0);
    for (const char* word : {"serve", "import", "--port", "--listen", "--db", "--key", "--config",
                             "--latest-version", "--download-url"}) {
        EXPECT_NE(text.find(word), std::string::npos) << word;
    }
    ChildProcess wrong({ServerBinary(), "--bogus"});
    // An unknown option ends with status 2, without printing the help text.
    EXPECT_EQ(wrong.Wait(10s), 2);
}

TEST_F(ServerBinaryTest, ImportsTheSampleCatalogServesItAndStopsOnEitherSignal) {
    ChildProcess import({ServerBinary(), "import", SampleCatalog(), "--db", Db()});
    std::string imported = import.ReadRest(30s);
    ASSERT_EQ(import.Wait(30s), 0) << imported;
    // 13 is the number of products in the sample catalog.
    EXPECT_NE(imported.find("Imported 13 products"), std::string::npos) << imported;

    for (int signal_number : {SIGTERM, SIGINT}) {
        // Port 0 lets the system pick a free port, and the banner's first line reports it. Each
        // signal gets a fresh server on the same imported database.
        ChildProcess server({ServerBinary(), "serve", "--port", "0", "--db", Db()});
        std::string banner = server.ReadLine(30s);
        int port = PortFromBanner(banner);
        ASSERT_GT(port, 0) << banner;

        httplib::Client client("127.0.0.1", port);
        auto rules = client.Get("/updrift/source.php");
        ASSERT_TRUE(rules);
        std::string plain = rules->body;
        // The body arrives scrambled with the build key. Applying ScrambleInPlace with the same
        // key must yield the plain catalog XML.
        ScrambleInPlace(reinterpret_cast<unsigned char*>(plain.data()), plain.size(),
                        build::kScrambleKey);
        EXPECT_NE(plain.find("<file_name>iexplore.exe</file_name>"), std::string::npos);
        EXPECT_NE(plain.find("value_name=\"svcVersion\""), std::string::npos);

        server.Signal(signal_number);
        EXPECT_EQ(server.Wait(30s), 0) << "signal " << signal_number;
        // The server announces "Stopping" before it exits. ReadRest then collects the output it
        // wrote after the banner.
        EXPECT_NE(server.ReadRest(5s).find("Stopping"), std::string::npos);
        // The request must fail once the server has ended, which shows the port was released.
        EXPECT_FALSE(client.Get("/updrift")) << "nothing listens any more";
    }
}

TEST_F(ServerBinaryTest, ABusyPortIsReportedAndTheServerEnds) {
    // With no command given, the binary serves.
    ChildProcess first({ServerBinary(), "--port", "0", "--db", Db()});
    int port = PortFromBanner(first.ReadLine(30s));
    ASSERT_GT(port, 0);
    ChildProcess second({ServerBinary(), "--port", std::to_string(port), "--db", Db()});
    // A port already in use makes the second server exit with status 1, while the first keeps
    // running until signalled.
    EXPECT_EQ(second.Wait(30s), 1);
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(30s), 0);
}

TEST_F(ServerBinaryTest, ABrokenCatalogFileIsNotImported) {
    auto file = env_.Root() / "broken.xml";
    // A bar in a release id is refused by the catalog parser, so the import must end with status
    // 1.
    updrift::test::WriteFileBytes(
        file,
        "<updrift_catalog><product name=\"A\"><release id=\"a|b\" version=\"1\"/>"
        "</product></updrift_catalog>");
    ChildProcess import({ServerBinary(), "import", file.string(), "--db", Db()});
    EXPECT_EQ(import.Wait(30s), 1);
}

}  // namespace
}  // namespace updrift::server::test
