// The desktop tool's terminal twin against the real tracking server, both as real processes,
// on a small prefix whose programs the catalog describes with registry rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_settings.h"
#include "support/child_process.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

// Tool 1.0 and Widget 2.0 are older than their newest catalog releases, and Gadget 5.0 matches its
// only release. Only Widget has an Uninstall entry, which is why the JSON output below counts one
// installed program.
constexpr char kSystemHive[] = R"(WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win64

[Software\\Acme\\Gadget] 1700000000
"Version"="5.0"

[Software\\Acme\\Tool] 1700000000
"Version"="1.0"

[Software\\Acme\\Widget] 1700000000
"Version"="2.0"

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AcmeWidget] 1700000000
"DisplayName"="Acme Widget"
"DisplayVersion"="2.0"
"Publisher"="Acme"
)";

// Each product names the registry value holding its installed version. Acme Absent points at a key
// the hive lacks, so it must not be detected.
constexpr char kCatalog[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<updrift_catalog>
    <product name="Acme Widget" publisher="Acme">
        <reg><reg_path key_path="HKEY_LOCAL_MACHINE\Software\Acme\Widget" value_name="Version"/></reg>
        <release id="widget-2.0" version="2.0" date="2024-01-01" download_url="http://127.0.0.1/w"/>
        <release id="widget-2.5" version="2.5" date="2024-06-01" download_url="http://127.0.0.1/w"/>
    </product>
    <product name="Acme Gadget" publisher="Acme">
        <reg><reg_path key_path="HKEY_LOCAL_MACHINE\Software\Acme\Gadget" value_name="Version"/></reg>
        <release id="gadget-5.0" version="5.0" date="2024-01-01" download_url="http://127.0.0.1/g"/>
    </product>
    <product name="Acme Tool" publisher="Acme">
        <reg><reg_path key_path="HKEY_LOCAL_MACHINE\Software\Acme\Tool" value_name="Version"/></reg>
        <release id="tool-1.5" version="1.5" date="2024-01-01" download_url="http://127.0.0.1/t"/>
    </product>
    <product name="Acme Absent" publisher="Acme">
        <reg><reg_path key_path="HKEY_LOCAL_MACHINE\Software\Acme\Absent" value_name="Version"/></reg>
        <release id="absent-9" version="9" date="2024-01-01" download_url="http://127.0.0.1/a"/>
    </product>
</updrift_catalog>
)";

// Encodes the list as little-endian UTF-16 with a terminating zero pair, so "ab" gives six bytes.
// The ASSERT only ends this helper, not the test.
void StoreHideList(std::u16string_view name, std::u16string_view list) {
    std::vector<unsigned char> bytes((list.size() + 1) * 2, 0);
    for (std::size_t i = 0; i < list.size(); ++i) {
        bytes[2 * i] = static_cast<unsigned char>(list[i]);
        bytes[2 * i + 1] = static_cast<unsigned char>(list[i] >> 8);
    }
    ASSERT_TRUE(WriteRegistryValue(kSettingsKey, name, 1, bytes.data(),
                                   static_cast<std::uint32_t>(bytes.size())));
}

class ScanAgainstServer : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteFileBytes(env_.Prefix() / "system.reg", kSystemHive);
        test::WriteFileBytes(env_.Prefix() / "user.reg", "WINE REGISTRY Version 2\n#arch=win64\n");
        const auto catalog = env_.Root() / "catalog.xml";
        test::WriteFileBytes(catalog, kCatalog);
        db_ = (env_.Root() / "catalog.sqlite").string();
        auto imported = test::RunProgram(
            {test::BuiltProgram("updrift-server"), "import", catalog.string(), "--db", db_});
        ASSERT_EQ(imported.exitCode, 0) << imported.output;

        server_ = std::make_unique<test::ChildProcess>(std::vector<std::string>{
            test::BuiltProgram("updrift-server"), "serve", "--db", db_, "--port", "0"});
        const std::string banner = server_->ReadLine();
        const auto at = banner.find("http://");
        ASSERT_NE(at, std::string::npos) << banner;
        env_.Set("UPDRIFT_SERVER_URL", banner.substr(at));
    }

    // Runs the scanner with the given options; it reaches the server through the variable SetUp
    // stored in the scratch environment.
    test::Finished Scan(const std::vector<std::string>& options) {
        std::vector<std::string> argv{test::BuiltProgram("updrift-scan")};
        argv.insert(argv.end(), options.begin(), options.end());
        return test::RunProgram(argv);
    }

    test::ScratchEnv env_;
    std::string db_;
    std::unique_ptr<test::ChildProcess> server_;
};

TEST_F(ScanAgainstServer, ReportsNewReleasesOfDetectedProgramsOnly) {
    auto scan = Scan({});
    ASSERT_EQ(scan.exitCode, 0) << scan.output;
    // rfind at position 0 equals 0 only when the output starts with this exact progress text.
    EXPECT_EQ(scan.output.rfind("Synchronizing settings...\nSynchronization completed\n"
                                "Scanning computer...\nSending data for analysis...\n"
                                "Track completed\n",
                                0),
              0u)
        << scan.output;
    // Widget 2.5 and Tool 1.5 are new; Gadget is current; Absent was not detected.
    EXPECT_NE(scan.output.find("You have 2 new updates!"), std::string::npos) << scan.output;

    // The same scan in JSON form lists the new release ids and must not name the current or
    // undetected products.
    auto json = Scan({"--json"});
    ASSERT_EQ(json.exitCode, 0);
    EXPECT_NE(json.output.find("\"new_updates\": \"2\""), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"id\": \"widget-2.5\""), std::string::npos);
    EXPECT_NE(json.output.find("\"id\": \"tool-1.5\""), std::string::npos);
    EXPECT_EQ(json.output.find("gadget"), std::string::npos);
    EXPECT_EQ(json.output.find("absent"), std::string::npos);
    EXPECT_NE(json.output.find("\"installed_programs\": 1"), std::string::npos);
    // The result link uses the server's local address, as taken from the banner.
    EXPECT_NE(json.output.find("\"result_url\": \"http://127.0.0.1:"), std::string::npos);
}

// Hide lists are pipe-delimited; one hides a release id and the other a program name. Both hidden
// releases still appear in the JSON, but the count drops to 0.
TEST_F(ScanAgainstServer, HiddenReleasesAndProgramsAreSentButNotCounted) {
    StoreHideList(u"HideId", u"|tool-1.5|");
    StoreHideList(u"HideProg", u"|Acme Widget|");
    auto json = Scan({"--json"});
    ASSERT_EQ(json.exitCode, 0) << json.output;
    EXPECT_NE(json.output.find("\"new_updates\": \"0\""), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"id\": \"widget-2.5\""), std::string::npos);
    EXPECT_NE(json.output.find("\"id\": \"tool-1.5\""), std::string::npos);
}

TEST_F(ScanAgainstServer, AServerThatIsGoneIsAConnectionError) {
    // Stopping the server before the scan makes the connection fail, which must give exit code 3
    // and leave no settings file.
    server_->Stop();
    auto scan = Scan({});
    EXPECT_EQ(scan.exitCode, 3);
    EXPECT_NE(scan.output.find("Error: could not connect to server"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(env_.SettingsFile()));  // the terminal twin writes nothing
}

}  // namespace
}  // namespace updrift
