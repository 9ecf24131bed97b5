// The server over real HTTP on 127.0.0.1, spoken to as the client speaks to it.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <set>
#include <thread>

#include "build_config.h"
#include "core/scramble.h"
#include "server_test_support.h"
#include "sqlite_catalog_store.h"

namespace updrift::server::test {
namespace {

// Five products with eight releases in all, the counts the home page test expects. Foo Editor and
// Bar Player each end in a beta, and Reg Product is found through two registry locations instead
// of a file rule.
Catalog TestCatalog() {
    Catalog catalog;
    catalog.products.push_back(
        MakeProduct("Foo Editor", {MakeRelease("foo-1.0", "1.0"), MakeRelease("foo-2.0", "2.0"),
                                   MakeRelease("foo-2.1b", "2.1", true)}));
    catalog.products.push_back(MakeProduct(
        "Bar Player", {MakeRelease("bar-3.0", "3.0"), MakeRelease("bar-3.1b", "3.1", true)}));
    catalog.products.push_back(MakeProduct("Baz Tool", {MakeRelease("baz-5.0", "5.0")}));
    catalog.products.push_back(MakeProduct("Qux Viewer", {MakeRelease("qux-1.2", "1.2")}));
    Product registry_found = MakeProduct("Reg Product", {MakeRelease("reg-7", "7.0")});
    DetectionRule rule;
    rule.kind = RuleKind::kRegistry;
    rule.registry_locations = {{"HKEY_LOCAL_MACHINE\\Software\\Reg Vendor\\Reg Product", "Version"},
                               {"HKEY_CURRENT_USER\\Software\\Reg Vendor\\Reg Product", "Version"}};
    // This assignment replaces the file rule that MakeProduct gave the product, so the rule
    // document lists Reg Product under a reg rule only.
    registry_found.rules = {rule};
    catalog.products.push_back(registry_found);
    return catalog;
}

// Against TestCatalog this gives two stable updates (Foo Editor 1.0 to 2.0, Qux Viewer 1.0 to 1.2)
// and one beta (Bar Player 3.0 to 3.1). It also has one product that is up to date (Baz Tool 5.0)
// and one program the catalog does not know, which is why several tests expect new_updates "2".
ClientReport StandardReport() {
    ClientReport report;
    report.detected = {
        {"file", "Foo Editor", "Example Software", "1.0"},
        {"file", "Bar Player", "Example Software", "3.0"},
        {"file", "Baz Tool", "Example Software", "5.0"},
        {"file", "Qux Viewer", "Example Software", "1.0"},
        {"reg", "Unknown Program", "Somebody", "1.0"},
    };
    return report;
}

// Takes the bytes by value and scrambles the copy a second time with the build key. The
// rule-document test parses the output as XML, so it relies on this second pass restoring the
// plain document.
std::string Descramble(std::string bytes) {
    ScrambleInPlace(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(),
                    build::kScrambleKey);
    return bytes;
}

// Returns a pointer into answer.items, or nullptr when no item carries exactly that product name.
// The pointer stays valid only while the answer lives unchanged.
const ClientAnswerItem* FindItem(const ClientAnswer& answer, const std::string& name) {
    for (const ClientAnswerItem& item : answer.items) {
        if (item.product_name == name)
            return &item;
    }
    return nullptr;
}

class ServerHttpTest : public ::testing::Test {
protected:
    // Posts the report in the client's format and parses the reply as the client would. A failed
    // request or a non-200 status is recorded as a failure, and a failed request yields an empty
    // answer with has_result false, so the calling test can carry on.
    ClientAnswer Track(const ClientReport& report) {
        auto res = server_.PostReport(BuildClientReport(report));
        EXPECT_TRUE(res);
        if (!res)
            return {};
        EXPECT_EQ(res->status, 200) << res->body;
        return ReadAnswerLikeClient(res->body);
    }

    // Turns an absolute answer URL into a request path for Client() by cutting off BaseUrl(). It
    // assumes the URL starts with that prefix, which the report test checks.
    std::string Path(const std::string& url) { return url.substr(server_.BaseUrl().size()); }

    // GoogleTest builds a new fixture for each test, so every test gets its own server and
    // database loaded with TestCatalog. An import made in one test never reaches another.
    RunningServer server_{TestCatalog()};
};

TEST_F(ServerHttpTest, RuleDocumentDescramblesToTheRulesOfEveryProduct) {
    auto res = server_.Client().Get("/updrift/source.php");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(res->body.find("<?xml"), std::string::npos) << "the document goes out scrambled";

    // Only after descrambling must the body parse, and an error here means the descrambled bytes
    // are not well-formed XML.
    std::string plain = Descramble(res->body);
    TiXmlDocument document;
    document.Parse(plain.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    ASSERT_FALSE(document.Error()) << document.ErrorDesc();
    const TiXmlElement* root = document.RootElement();
    ASSERT_NE(root, nullptr);

    // Walked the way the client walks it: items under the root, rules under the items.
    std::set<std::string> names;
    std::vector<std::pair<std::string, std::string>> registry_locations;
    for (const TiXmlElement* item = root->FirstChildElement("item"); item;
         item = item->NextSiblingElement("item")) {
        for (const TiXmlElement* rule = item->FirstChildElement(); rule;
             rule = rule->NextSiblingElement()) {
            names.insert(rule->FirstChildElement("product_name")->GetText());
            ASSERT_STREQ(rule->FirstChildElement("publisher")->GetText(), "Example Software");
            // Each rule element is named after its kind. File rules must carry the path and file
            // name that MakeProduct gives every product, and anything else must be a reg rule
            // whose reg_path children give the key path and value name.
            if (rule->ValueStr() == "file") {
                EXPECT_NE(rule->FirstChildElement("file_path"), nullptr);
                EXPECT_STREQ(rule->FirstChildElement("file_name")->GetText(), "app.exe");
            } else {
                ASSERT_EQ(rule->ValueStr(), "reg");
                for (const TiXmlElement* location = rule->FirstChildElement("reg_path"); location;
                     location = location->NextSiblingElement("reg_path")) {
                    registry_locations.emplace_back(location->Attribute("key_path"),
                                                    location->Attribute("value_name"));
                }
            }
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{"Foo Editor", "Bar Player", "Baz Tool", "Qux Viewer",
                                            "Reg Product"}));
    std::vector<std::pair<std::string, std::string>> expected = {
        {"HKEY_LOCAL_MACHINE\\Software\\Reg Vendor\\Reg Product", "Version"},
        {"HKEY_CURRENT_USER\\Software\\Reg Vendor\\Reg Product", "Version"}};
    // Compared as a vector, so the two registry locations must come back in the order TestCatalog
    // listed them.
    EXPECT_EQ(registry_locations, expected);
    EXPECT_STREQ(root->FirstChildElement("item")
                     ->FirstChildElement("file")
                     ->FirstChildElement("file_path")
                     ->GetText(),
                 "Example\\Bar Player")
        << "items come in name order";
}

// The server must read the store afresh for each request. An import through a second connection to
// the same database file, made between the two fetches, must show up in the later rule document
// without restarting the server.
TEST_F(ServerHttpTest, RuleDocumentFollowsAnImportMadeWhileServing) {
    Catalog more;
    more.products.push_back(MakeProduct("Late Arrival", {MakeRelease("late-1", "1.0")}));
    // Another connection to the same file, as a separate `updrift-server import` would make.
    OpenedStore other = OpenSqliteCatalogStore(server_.DatabasePath());
    ASSERT_TRUE(other.store) << other.error;
    auto before = server_.Client().Get("/updrift/source.php");
    ASSERT_TRUE(before);
    // ImportCatalog returns an error only on failure, so ASSERT_FALSE means the merge went
    // through.
    ASSERT_FALSE(other.store->ImportCatalog(more, ImportMode::kMerge));

    auto after = server_.Client().Get("/updrift/source.php");
    ASSERT_TRUE(after);
    EXPECT_EQ(Descramble(before->body).find("Late Arrival"), std::string::npos);
    EXPECT_NE(Descramble(after->body).find("<product_name>Late Arrival</product_name>"),
              std::string::npos);
}

TEST_F(ServerHttpTest, ReportIsAnsweredWithCountsAndOneItemPerNewerRelease) {
    ClientAnswer answer = Track(StandardReport());
    ASSERT_TRUE(answer.has_result);
    EXPECT_EQ(answer.new_updates, "2");   // Foo Editor 2.0, Qux Viewer 1.2
    EXPECT_EQ(answer.beta_updates, "1");  // Bar Player 3.1
    // Three items are expected: Foo Editor, Bar Player and Qux Viewer. Baz Tool is current, and
    // Unknown Program has no catalog entry.
    ASSERT_EQ(answer.items.size(), 3u);
    const ClientAnswerItem* foo = FindItem(answer, "Foo Editor");
    ASSERT_NE(foo, nullptr);
    EXPECT_EQ(foo->version, "2.0") << "the newest stable release, not the beta beyond it";
    EXPECT_EQ(foo->id, "foo-2.0");
    ASSERT_NE(FindItem(answer, "Bar Player"), nullptr);
    // Bar Player's only newer release is the beta, so the beta is what is offered.
    EXPECT_EQ(FindItem(answer, "Bar Player")->id, "bar-3.1b");
    EXPECT_EQ(FindItem(answer, "Baz Tool"), nullptr) << "up to date: no item";
    EXPECT_EQ(FindItem(answer, "Unknown Program"), nullptr);

    // rfind from position 0 tests for a prefix: the answer URL must point under this server's
    // results path, and fetching it must return a page.
    EXPECT_EQ(answer.url.rfind(server_.BaseUrl() + "/updrift/results/", 0), 0u) << answer.url;
    auto page = server_.Client().Get(Path(answer.url));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

// Matching ignores ASCII case, yet the item echoes the name as the report spelled it rather than
// the catalog's spelling. The report's empty publisher does not stop the match.
TEST_F(ServerHttpTest, ProductNamesMatchWithoutRegardToAsciiCaseAndGoBackAsReported) {
    ClientReport report;
    report.detected = {{"file", "FOO editor", "", "1.0"}};
    ClientAnswer answer = Track(report);
    ASSERT_EQ(answer.items.size(), 1u);
    EXPECT_EQ(answer.items[0].product_name, "FOO editor");
    EXPECT_EQ(answer.new_updates, "1");
}

// One row of the hidden-release table. It holds a description, the three fields copied into
// StandardReport, and the expected counts and offered items, with the items written sorted by
// product name.
struct HideCase {
    const char* what;
    std::vector<std::string> hide_ids;
    std::vector<std::string> hide_programs;
    bool hide_beta;
    std::string new_updates;
    std::string beta_updates;
    // product -> offered release id
    std::vector<std::pair<std::string, std::string>> items;
};

class HiddenReleaseTest : public ServerHttpTest, public ::testing::WithParamInterface<HideCase> {};

TEST_P(HiddenReleaseTest, HiddenReleasesAreSentButNotCounted) {
    const HideCase& c = GetParam();
    ClientReport report = StandardReport();
    report.hide_ids = c.hide_ids;
    report.hide_programs = c.hide_programs;
    report.hide_beta = c.hide_beta;
    ClientAnswer answer = Track(report);
    EXPECT_EQ(answer.new_updates, c.new_updates);
    EXPECT_EQ(answer.beta_updates, c.beta_updates);
    std::vector<std::pair<std::string, std::string>> items;
    for (const ClientAnswerItem& item : answer.items)
        items.emplace_back(item.product_name, item.id);
    // Sorting makes the comparison independent of the order in which the server lists its items.
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, c.items);
}

// Each case starts from StandardReport, where Foo and Qux have stable updates and Bar has a beta.
// Hiding foo-2.0 with betas hidden leaves new 1 (Qux) and beta 0, yet foo-2.0 is still sent while
// Bar's beta is dropped. Without hide_beta, a hidden foo-2.0 gives way to foo-2.1b, so beta
// becomes 2. With both Foo releases hidden, the stable one is sent and counted nowhere.
INSTANTIATE_TEST_SUITE_P(
    Cases, HiddenReleaseTest,
    ::testing::Values(
        HideCase{
            "nothing hidden",
            {},
            {},
            false,
            "2",
            "1",
            {{"Bar Player", "bar-3.1b"}, {"Foo Editor", "foo-2.0"}, {"Qux Viewer", "qux-1.2"}}},
        HideCase{"hidden stable release, betas hidden",
                 {"foo-2.0"},
                 {},
                 true,
                 "1",
                 "0",
                 {{"Foo Editor", "foo-2.0"}, {"Qux Viewer", "qux-1.2"}}},
        HideCase{
            "hidden stable release gives way to a newer beta",
            {"foo-2.0"},
            {},
            false,
            "1",
            "2",
            {{"Bar Player", "bar-3.1b"}, {"Foo Editor", "foo-2.1b"}, {"Qux Viewer", "qux-1.2"}}},
        HideCase{
            "both releases hidden: the stable one is sent",
            {"foo-2.0", "foo-2.1b"},
            {},
            false,
            "1",
            "1",
            {{"Bar Player", "bar-3.1b"}, {"Foo Editor", "foo-2.0"}, {"Qux Viewer", "qux-1.2"}}},
        HideCase{
            "hidden beta",
            {"bar-3.1b"},
            {},
            false,
            "2",
            "0",
            {{"Bar Player", "bar-3.1b"}, {"Foo Editor", "foo-2.0"}, {"Qux Viewer", "qux-1.2"}}},
        HideCase{
            "hidden program, named in other case",
            {},
            {"QUX VIEWER"},
            false,
            "1",
            "1",
            {{"Bar Player", "bar-3.1b"}, {"Foo Editor", "foo-2.0"}, {"Qux Viewer", "qux-1.2"}}},
        HideCase{
            "ids of programs that are not installed change nothing",
            {"baz-5.0", "nope"},
            {"Nothing"},
            false,
            "2",
            "1",
            {{"Bar Player", "bar-3.1b"}, {"Foo Editor", "foo-2.0"}, {"Qux Viewer", "qux-1.2"}}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in parameter names, so every
        // other character becomes an underscore; for example, "hidden beta" becomes hidden_beta.
        std::string name = info.param.what;
        for (char& c : name) {
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name;
    });

// Installed version of Foo Editor, checked against its releases 1.0, 2.0 and the 2.1 beta, plus
// the beta setting, the expected counts and the release id to be offered.
struct BetaCase {
    std::string installed;
    bool hide_beta;
    std::string new_updates;
    std::string beta_updates;
    std::string offered_id;  // "" for no item
};

class BetaTest : public ServerHttpTest, public ::testing::WithParamInterface<BetaCase> {};

TEST_P(BetaTest, BetaReleasesCountAsBetaAndStayAwayWhenHidden) {
    const BetaCase& c = GetParam();
    ClientReport report;
    report.hide_beta = c.hide_beta;
    report.detected = {{"file", "Foo Editor", "Example Software", c.installed}};
    ClientAnswer answer = Track(report);
    EXPECT_EQ(answer.new_updates, c.new_updates);
    EXPECT_EQ(answer.beta_updates, c.beta_updates);
    // An empty offered_id means the answer must hold no item at all.
    if (c.offered_id.empty()) {
        EXPECT_TRUE(answer.items.empty());
    } else {
        ASSERT_EQ(answer.items.size(), 1u);
        EXPECT_EQ(answer.items[0].id, c.offered_id);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BetaTest,
                         ::testing::Values(BetaCase{"1.0", false, "1", "0", "foo-2.0"},
                                           BetaCase{"2.0", false, "0", "1", "foo-2.1b"},
                                           BetaCase{"2.0", true, "0", "0", ""},
                                           BetaCase{"2.0.0.0", false, "0", "1", "foo-2.1b"},
                                           BetaCase{"2.1", false, "0", "0", ""},
                                           BetaCase{"3.0", false, "0", "0", ""},
                                           BetaCase{"", false, "0", "0", ""}));

// Under the default ServerConfig, the running version, 1.1 and 1.2.0 get an empty body. Older
// versions, an empty version and the non-numeric "banana" get the base URL plus /updrift, and
// every answer has status 200.
TEST_F(ServerHttpTest, VersionCheckIsEmptyForACurrentClientAndNamesTheDownloadOtherwise) {
    struct Case {
        std::string version;
        bool current;
    };
    for (const Case& c :
         {Case{build::kProgramVersion, true}, Case{"1.1", true}, Case{"1.2.0", true},
          Case{"1.0.9", false}, Case{"0.9", false}, Case{"", false}, Case{"banana", false}}) {
        // The version is appended to the query string unencoded, and none of these values needs
        // escaping.
        auto res = server_.Client().Get("/updrift/check_update.php?version=" + c.version);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        if (c.current) {
            EXPECT_EQ(res->body, "") << c.version;
        } else {
            EXPECT_EQ(res->body, server_.BaseUrl() + "/updrift") << c.version;
        }
    }
}

// An explicit latest_version and download_url replace the defaults. 1.1.0 is older than 2.0.1 and
// gets the configured address, while 2.0.1 itself gets an empty body, even with an empty catalog.
TEST(ServerVersionCheckTest, ConfiguredLatestVersionAndDownloadAddressAreUsed) {
    ServerConfig config;
    config.latest_version = "2.0.1";
    config.download_url = "https://downloads.example.org/updrift-2.0.1.tar.gz";
    RunningServer server(Catalog{}, config);
    auto old = server.Client().Get("/updrift/check_update.php?version=1.1.0");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->body, config.download_url);
    auto current = server.Client().Get("/updrift/check_update.php?version=2.0.1");
    ASSERT_TRUE(current);
    EXPECT_EQ(current->body, "");
}

TEST_F(ServerHttpTest, ResultsPagesExistOnlyUnderTheirTokens) {
    ClientAnswer answer = Track(StandardReport());
    std::string path = Path(answer.url);
    // The token is the last path segment of the answer URL.
    std::string token = path.substr(path.rfind('/') + 1);
    ASSERT_EQ(token.size(), 32u);

    std::string other = token;
    // Setting the first character to 'a', or to 'b' when it already is 'a', gives a same-length
    // token that certainly differs.
    other[0] = other[0] == 'a' ? 'b' : 'a';
    // Each of these must get 404: another token, the token one character short or one too long, no
    // token, an encoded parent-directory path, a quoted SQL fragment, and an unknown path outside
    // results. Only the real token gets the page.
    for (const std::string& wrong : std::vector<std::string>{
             "/updrift/results/" + other, "/updrift/results/" + token.substr(0, 31),
             "/updrift/results/", "/updrift/results/" + token + "x",
             "/updrift/results/%2e%2e%2fsource.php", "/updrift/results/' OR '1'='1",
             "/updrift/nothing-here"}) {
        auto res = server_.Client().Get(wrong);
        ASSERT_TRUE(res) << wrong;
        EXPECT_EQ(res->status, 404) << wrong;
    }
    auto right = server_.Client().Get(path);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->status, 200);
}

// Four threads each post ten reports, so 40 answers come back. A set of 40 distinct URLs means no
// two concurrent reports shared a token.
TEST_F(ServerHttpTest, EveryReportGetsItsOwnToken) {
    std::set<std::string> urls;
    std::vector<std::thread> threads;
    std::mutex mutex;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // Each thread opens its own httplib::Client instead of sharing server_.Client() across
            // threads.
            httplib::Client client("127.0.0.1", server_.App().Port());
            for (int i = 0; i < 10; ++i) {
                auto res = client.Post("/updrift/track.php", BuildClientReport(StandardReport()),
                                       "text/xml");
                // The lock covers both the shared set and the failure macros. A failed ASSERT
                // returns only from this thread's lambda.
                std::lock_guard lock(mutex);
                ASSERT_TRUE(res);
                ASSERT_EQ(res->status, 200);
                urls.insert(ReadAnswerLikeClient(res->body).url);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(urls.size(), 40u);
}

TEST_F(ServerHttpTest, OversizedReportIsRefusedAndTheNextOneIsAnswered) {
    std::string big = BuildClientReport(StandardReport());
    // 9u << 20 is 9 MiB of spaces, inserted 20 characters before the end of the report. The server
    // must answer 413, and the normal report that follows must still get its counts.
    big.insert(big.size() - 20, std::string(9u << 20, ' '));
    auto refused = server_.PostReport(big);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);

    ClientAnswer answer = Track(StandardReport());
    EXPECT_EQ(answer.new_updates, "2");
}

TEST_F(ServerHttpTest, BodiesWithoutALengthOrCompressedAreRefusedBeforeTheyAreRead) {
    // Chunked: cpp-httplib would read it without limit.
    std::string body = BuildClientReport(StandardReport());
    // A content provider with no size makes cpp-httplib send the body chunked, without
    // Content-Length, and the server must answer 411.
    auto chunked = server_.Client().Post(
        "/updrift/track.php",
        [&body](size_t offset, httplib::DataSink& sink) {
            sink.write(body.data() + offset, body.size() - offset);
            sink.done();
            return true;
        },
        "text/xml");
    ASSERT_TRUE(chunked);
    EXPECT_EQ(chunked->status, 411);

    httplib::Headers gzip = {{"Content-Encoding", "gzip"}};
    // The body is plain XML, so the 415 refusal rests on the gzip Content-Encoding header alone.
    auto compressed = server_.Client().Post("/updrift/track.php", gzip, body, "text/xml");
    ASSERT_TRUE(compressed);
    EXPECT_EQ(compressed->status, 415);

    // The two refusals must leave the server able to answer a plain report.
    EXPECT_EQ(Track(StandardReport()).new_updates, "2");
}

TEST_F(ServerHttpTest, MalformedReportsAreRefusedAndTheNextOneIsAnswered) {
    std::string good = BuildClientReport(StandardReport());
    std::string deep;
    // 200000 nested elements that are never closed.
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    std::string deep_in_attribute = "<up_drift_scan>";
    // Attribute values holding "/>" look like self-closing ends to a scan that ignores quotes.
    // Each element still opens, so the real depth is 200000 here too.
    for (int i = 0; i < 200000; ++i) deep_in_attribute += "<a x=\"/>\">";
    std::string many = "<up_drift_scan><app_scan_info>";
    // 300000 sibling elements: shallow but numerous.
    for (int i = 0; i < 300000; ++i) many += "<i/>";
    many += "</app_scan_info></up_drift_scan>";

    struct Case {
        const char* what;
        std::string body;
    };
    std::vector<Case> cases = {
        {"empty", ""},
        {"not XML", "hello, server"},
        {"cut off", good.substr(0, good.size() / 2)},
        {"another root", "<?xml version=\"1.0\"?><up_drift_result><result/></up_drift_result>"},
        {"mismatched end tag", "<up_drift_scan><client></system></up_drift_scan>"},
        {"deeply nested", deep},
        {"deeply nested behind quoted end marks", deep_in_attribute},
        {"too many elements", many},
        {"DOCTYPE", "<!DOCTYPE up_drift_scan [<!ENTITY a \"aaaa\">]><up_drift_scan/>"},
        {"two roots", "<up_drift_scan/><up_drift_scan/>"},
    };
    // Every malformed body must get 400 with a body that holds no result element, and a proper
    // report must still be answered afterwards.
    for (const Case& c : cases) {
        auto res = server_.PostReport(c.body);
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, 400) << c.what;
        EXPECT_EQ(ReadAnswerLikeClient(res->body).has_result, false) << c.what;
    }
    EXPECT_EQ(Track(StandardReport()).new_updates, "2");
}

// 5000 products, Program 0 to 4999, each with release 2.0, are merged into the running server's
// own store. Of 10000 reported programs at 1.0, even i maps to Program i/2, covering all 5000, and
// odd i to an unknown name. That gives 5000 new updates and 5000 items, and show_all puts unknown
// names such as Elsewhere 9999 (i = 9999) on the page.
TEST_F(ServerHttpTest, ReportOfTenThousandProgramsIsAnswered) {
    Catalog big;
    for (int i = 0; i < 5000; ++i) {
        std::string n = std::to_string(i);
        big.products.push_back(MakeProduct("Program " + n, {MakeRelease("p" + n, "2.0")}));
    }
    ASSERT_FALSE(server_.App().Store().ImportCatalog(big, ImportMode::kMerge));
    ClientReport report;
    for (int i = 0; i < 10000; ++i) {
        // Half of them are in the catalog, with a newer release.
        std::string name =
            i % 2 == 0 ? "Program " + std::to_string(i / 2) : "Elsewhere " + std::to_string(i);
        report.detected.push_back({"file", name, "Publisher", "1.0"});
        report.installed.push_back({"", name, "Publisher", "1.0"});
    }
    report.show_all = true;
    ClientAnswer answer = Track(report);
    EXPECT_EQ(answer.new_updates, "5000");
    EXPECT_EQ(answer.items.size(), 5000u);
    auto page = server_.Client().Get(Path(answer.url));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("Elsewhere 9999"), std::string::npos);
}

// Names, description, notes, publishers and versions from both the catalog and the report carry
// markup. The page must show none of it raw and must show each piece HTML-escaped, quotes
// included, while its headers allow no script source and send no referrer.
TEST(ServerPageTest, ResultsPageEscapesEveryText) {
    Catalog catalog;
    Product product =
        MakeProduct("<script>alert('name')</script> & \"Co\"", {MakeRelease("x-2", "2.0")});
    product.description = "<img src=x onerror=alert(1)>";
    product.releases[0].notes = "</td><script>alert('notes')</script>";
    catalog.products.push_back(product);
    RunningServer server(catalog);

    ClientReport report;
    report.show_all = true;
    report.show_detail = true;
    report.detected = {{"file", product.name, "<b>Publisher</b>", "1.0<i>"},
                       {"reg", "<iframe src=//x>", "x", "1"}};
    report.installed = {{"", "<svg onload=alert(2)>", "<u>", "<1>"}};
    auto res = server.PostReport(BuildClientReport(report));
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    ClientAnswer answer = ReadAnswerLikeClient(res->body);
    ASSERT_EQ(answer.items.size(), 1u);
    EXPECT_EQ(answer.items[0].product_name, product.name) << "the answer carries the name unharmed";

    auto page = server.Client().Get(answer.url.substr(server.BaseUrl().size()));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    const std::string& html = page->body;
    for (const char* raw : {"<script", "<img", "<iframe", "<svg", "<b>", "<u>", "<i>", "<1>"}) {
        EXPECT_EQ(html.find(raw), std::string::npos) << raw;
    }
    for (const char* escaped :
         {"&lt;script&gt;alert(&#39;name&#39;)&lt;/script&gt; &amp; &quot;Co&quot;",
          "&lt;img src=x onerror=alert(1)&gt;", "&lt;/td&gt;&lt;script&gt;",
          "&lt;iframe src=//x&gt;", "&lt;svg onload=alert(2)&gt;", "&lt;b&gt;Publisher"}) {
        EXPECT_NE(html.find(escaped), std::string::npos) << escaped;
    }
    EXPECT_EQ(page->get_header_value("Content-Security-Policy").find("script"), std::string::npos)
        << "no script source is allowed";
    EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");
}

// With qux-1.2 hidden, the first page counts 1 new update (Foo Editor) and 1 beta (Bar Player)
// over 5 detected programs and marks Qux's row hidden. Without show_all and show_detail it leaves
// out the unknown program, the installed list and release ids, which the second report brings in.
TEST_F(ServerHttpTest, ResultsPageListsTheReportAsTheUserAskedForIt) {
    ClientReport report = StandardReport();
    report.installed = {{"", "Uninstall List Entry", "Vendor", "9.9"}};
    report.hide_ids = {"qux-1.2"};

    ClientAnswer plain = Track(report);
    auto plain_page = server_.Client().Get(Path(plain.url));
    ASSERT_TRUE(plain_page);
    const std::string& html = plain_page->body;
    EXPECT_NE(html.find("<td class=\"name\">Foo Editor</td><td class=\"installed\">1.0</td><td "
                        "class=\"newest\">2.0</td>"
                        "<td class=\"status\">Update available</td><td class=\"beta\">No</td><td "
                        "class=\"hidden\">No</td>"),
              std::string::npos);
    EXPECT_NE(html.find("<td class=\"name\">Bar Player</td><td class=\"installed\">3.0</td><td "
                        "class=\"newest\">3.1</td>"
                        "<td class=\"status\">Beta available</td><td class=\"beta\">Yes</td>"),
              std::string::npos);
    EXPECT_NE(html.find("<tr class=\"hidden\"><td class=\"name\">Qux Viewer</td>"),
              std::string::npos);
    EXPECT_NE(html.find("<td class=\"name\">Baz Tool</td><td class=\"installed\">5.0</td><td "
                        "class=\"newest\">5.0</td>"
                        "<td class=\"status\">Up to date</td>"),
              std::string::npos);
    EXPECT_EQ(html.find("Unknown Program"), std::string::npos)
        << "not in the catalog: only with show all";
    EXPECT_EQ(html.find("Uninstall List Entry"), std::string::npos);
    EXPECT_EQ(html.find("Release id"), std::string::npos);
    EXPECT_NE(html.find("1 new update, 1 beta update for 5 detected programs."), std::string::npos);

    report.show_all = true;
    report.show_detail = true;
    ClientAnswer everything = Track(report);
    auto full_page = server_.Client().Get(Path(everything.url));
    ASSERT_TRUE(full_page);
    const std::string& full = full_page->body;
    EXPECT_NE(full.find("<td class=\"name\">Unknown Program</td>"), std::string::npos);
    EXPECT_NE(full.find("<td>Uninstall List Entry</td><td>Vendor</td><td>9.9</td>"),
              std::string::npos);
    // With detail, rows carry release ids, download links built by MakeRelease, and Foo Editor's
    // newer beta version.
    EXPECT_NE(full.find("<td class=\"release-id\">foo-2.0</td>"), std::string::npos);
    EXPECT_NE(full.find("href=\"https://example.org/download/foo-2.0\""), std::string::npos);
    EXPECT_NE(full.find("Newest beta: 2.1."), std::string::npos);
}

// Both /updrift and the site root must state TestCatalog's counts: five products and eight
// releases (3 + 2 + 1 + 1 + 1).
TEST_F(ServerHttpTest, HomePageSaysWhatTheServerKnows) {
    for (const char* path : {"/updrift", "/"}) {
        auto res = server_.Client().Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_NE(res->body.find("The catalog knows 5 products and 8 releases."),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace updrift::server::test
