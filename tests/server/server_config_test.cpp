/*
 * Tests ParseCommandLine, which turns the server's arguments into a CommandLine holding the chosen
 * command, a config, and an error text that is empty on success. Settings come from built-in
 * defaults, then a file named with --config, then the other options, whatever their order on the
 * line. Tests that depend on the environment or on files use a ScratchEnv so they run against a
 * throwaway root.
 */
#include <gtest/gtest.h>

#include "build_config.h"
#include "server_config.h"
#include "support/scratch_env.h"

namespace updrift::server {
namespace {

TEST(ServerConfigTest, DefaultsListenOnLoopbackWithTheBuiltInKey) {
    updrift::test::ScratchEnv env;
    // XDG_DATA_HOME decides where the default database goes: updrift/server.db below it.
    env.Set("XDG_DATA_HOME", (env.Root() / "data").string());
    CommandLine line = ParseCommandLine({});
    ASSERT_EQ(line.error, "");
    EXPECT_EQ(line.command, ServerCommand::kServe);
    EXPECT_EQ(line.config.listen_address, "127.0.0.1");
    EXPECT_EQ(line.config.port, 8480);
    EXPECT_EQ(line.config.scramble_key, build::kScrambleKey);
    EXPECT_EQ(line.config.latest_version, build::kProgramVersion);
    EXPECT_EQ(line.config.database_path, (env.Root() / "data" / "updrift" / "server.db").string());
    // 8u << 20 is 8 MiB, that is, 8388608 bytes.
    EXPECT_EQ(line.config.max_payload_bytes, 8u << 20);
}

TEST(ServerConfigTest, OptionsOverrideTheConfigFileWhereverItIsNamed) {
    updrift::test::ScratchEnv env;
    auto file = env.Root() / "server.conf";
    updrift::test::WriteFileBytes(file,
                                  "# updrift-server settings\n"
                                  "port = 9000\n"
                                  "listen = 0.0.0.0\n"
                                  "  latest_version = 2.0  \n"
                                  "public_url = https://updates.example.org/\n"
                                  "access_log = yes\n"
                                  "key = abcdefghijklmnopqrstuvwxyz01234\n");
    // --port comes before --config on the line and still wins, giving 9100 rather than the file's
    // 9000. The --db=value form is accepted as well as a separate value.
    CommandLine line =
        ParseCommandLine({"--port", "9100", "--config", file.string(), "--db=/tmp/x.db"});
    ASSERT_EQ(line.error, "");
    EXPECT_EQ(line.config.port, 9100);
    EXPECT_EQ(line.config.listen_address, "0.0.0.0");
    // Surrounding spaces on a file line are trimmed, and the trailing slash of public_url is
    // dropped.
    EXPECT_EQ(line.config.latest_version, "2.0");
    EXPECT_EQ(line.config.public_url, "https://updates.example.org");
    EXPECT_TRUE(line.config.access_log);
    // The key in the file is exactly 31 characters: 26 letters and 5 digits.
    EXPECT_EQ(line.config.scramble_key, "abcdefghijklmnopqrstuvwxyz01234");
    EXPECT_EQ(line.config.database_path, "/tmp/x.db");
}

TEST(ServerConfigTest, SubcommandsAndHelp) {
    CommandLine import =
        ParseCommandLine({"import", "catalog.xml", "--replace", "--db", "/tmp/c.db"});
    ASSERT_EQ(import.error, "");
    EXPECT_EQ(import.command, ServerCommand::kImport);
    EXPECT_EQ(import.import_file, "catalog.xml");
    EXPECT_TRUE(import.replace_catalog);
    // Port 0 is accepted, so the system may choose the port.
    EXPECT_EQ(ParseCommandLine({"serve", "--port", "0"}).config.port, 0);
    // --help anywhere on the line selects help, even after other options.
    EXPECT_EQ(ParseCommandLine({"--port", "1", "--help"}).command, ServerCommand::kHelp);
    EXPECT_NE(UsageText().find("--latest-version"), std::string::npos);
}

TEST(ServerConfigTest, UnusableSettingsAreRefusedWithAReason) {
    updrift::test::ScratchEnv env;
    auto bad_file = env.Root() / "bad.conf";
    updrift::test::WriteFileBytes(bad_file, "port = 80\nnonsense\n");
    // Each pair is an argument list and a fragment its error must contain. The key must be 31
    // printable ASCII characters, so 30 'k' plus a control byte fails on printability rather than
    // length. Ports above 65535 and ports with trailing characters are refused. A bad config line
    // is reported by file name and line number.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--key", "too short"}, "31 characters"},
        {{"--key", std::string(30, 'k') + "\x01"}, "printable ASCII"},
        {{"--port", "65536"}, "port must be"},
        {{"--port", "80x"}, "port must be"},
        {{"--latest-version", "newest"}, "holds no number"},
        {{"--download-url", "file:///etc/passwd"}, "http:// or https://"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--db"}, "--db needs a value"},
        {{"import"}, "import needs the catalog file"},
        {{"serve", "extra"}, "unexpected argument \"extra\""},
        {{"--replace"}, "--replace belongs to import"},
        {{"--config", bad_file.string()}, "bad.conf:2: expected \"name = value\""},
        {{"--config", (env.Root() / "missing.conf").string()}, "cannot be read"},
    };
    for (const auto& [args, reason] : cases) {
        CommandLine line = ParseCommandLine(args);
        // Both the first argument and the actual error are printed on mismatch.
        EXPECT_NE(line.error.find(reason), std::string::npos) << args[0] << ": " << line.error;
    }
}

}  // namespace
}  // namespace updrift::server
