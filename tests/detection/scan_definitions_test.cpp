/*
 * Runs SyncDefinitions against a local HTTP server that answers with a scrambled rules document,
 * then checks which programs reach the store and which progress codes are reported. RulePrefix
 * builds a scratch prefix with registry values and program files for the rules to find.
 * RulesServer scrambles a body with the build key and serves it with a chosen status. Sync points
 * the client at that server through UPDRIFT_SERVER_URL, records each progress callback and
 * converts the store's records to Found values in key order. The rule cases pin the walk order,
 * the skipping of incomplete rules and the stop at the first find, and later tests cover cut-off
 * answers, error statuses, failures, stop requests and the walker on its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "build_config.h"
#include "core/scramble.h"
#include "core/text.h"
#include "detection/program_store.h"
#include "detection/scan_definitions.h"
#include "support/loopback_server.h"
#include "support/pe_fixture.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

namespace fs = std::filesystem;
using test::FixturePath;
using test::LoopbackServer;
using test::RefusingPort;
using test::ScratchEnv;
using test::WriteFileBytes;

using Progress = std::vector<std::pair<int, long>>;

// What one detected record holds, as text.
struct Found {
    // UTF-8 copies of the record texts, so gtest messages print them readably. The defaulted ==
    // compares all four fields.
    std::string product, publisher, version;
    int kind = 0;
    bool operator==(const Found&) const = default;
};

// Lets gtest print a Found in failure messages as a brace list.
std::ostream& operator<<(std::ostream& out, const Found& f) {
    return out << "{\"" << f.product << "\", \"" << f.publisher << "\", \"" << f.version << "\", "
               << f.kind << "}";
}

// Records come out in the store's key order, so every expected list is written in that order.
std::vector<Found> Detected(const ProgramStore& store) {
    std::vector<Found> found;
    for (const auto& [key, record] : store.detectedPrograms) {
        found.push_back({Utf16ToUtf8(record->productName.View()),
                         Utf16ToUtf8(record->publisher.View()), Utf16ToUtf8(record->version.View()),
                         record->kind});
    }
    return found;
}

// Scrambles with the build's key. The client descrambles what it receives, so it reads back the
// plain text.
std::string Scrambled(std::string bytes) {
    ScrambleInPlace(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(),
                    build::kScrambleKey);
    return bytes;
}

// A scratch prefix the detectors read:
//   HKLM\Software\Vendor\Reg: "Version"="3.1", "Other"="7.7" and a default value, which a rule
//   with an empty value name would wrongly pick up;
//   C:\Program Files\Alpha\alpha.exe   version resource "Alpha From File" 1.0.0.1
//   C:\Program Files\Beta\beta.dat     no version resource
//   C:\Program Files\beta.dat          version 6.6.6.0: found only by a rule that goes wrong
class RulePrefix {
public:
    // Writes both hives, creates the Program Files folders and a dosdevices c: link, then builds
    // two PE files from resource scripts.
    explicit RulePrefix(ScratchEnv& env) : env_(env) {
        const fs::path prefix = env.Prefix();
        // ProgramFilesDir tells the detectors where C:\Program Files lies. The Reg key's default
        // and Other values show that a rule reads only the value it names.
        WriteFileBytes(prefix / "system.reg",
                       "WINE REGISTRY Version 2\n"
                       ";; All keys relative to REGISTRY\\\\Machine\n\n"
                       "#arch=win64\n\n"
                       "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] 1700000000\n"
                       "\"ProgramFilesDir\"=\"C:\\\\Program Files\"\n\n"
                       "[Software\\\\Vendor\\\\Reg] 1700000000\n"
                       "@=\"0.0 default\"\n"
                       "\"Other\"=\"7.7\"\n"
                       "\"Version\"=\"3.1\"\n");
        WriteFileBytes(prefix / "user.reg",
                       "WINE REGISTRY Version 2\n"
                       ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
                       "#arch=win64\n\n");
        const fs::path programFiles = prefix / "drive_c" / "Program Files";
        fs::create_directories(programFiles / "Alpha");
        fs::create_directories(programFiles / "Beta");
        fs::create_directories(prefix / "dosdevices");
        // The relative target makes c: resolve to drive_c inside this same prefix, so C: paths
        // land in the scratch tree.
        fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
        WriteFileBytes(programFiles / "Beta" / "beta.dat", "no version resource here");
        std::string error;
        // The && skips the second build when the first fails, leaving that failure's message in
        // error.
        built_ =
            test::BuildPeFromScript(FixturePath("detection/fixtures/rules/alpha.rc"), env.Root(),
                                    false, programFiles / "Alpha" / "alpha.exe", error) &&
            test::BuildPeFromScript(FixturePath("detection/fixtures/rules/decoy.rc"), env.Root(),
                                    false, programFiles / "beta.dat", error);
        error_ = error;
    }

    bool Built() const { return built_; }
    const std::string& Error() const { return error_; }

private:
    ScratchEnv& env_;
    bool built_ = false;
    std::string error_;
};

// A rules server answering every GET of the rule address with `body` scrambled, and the status.
std::unique_ptr<LoopbackServer> RulesServer(const std::string& body, int status = 200) {
    const std::string answer = Scrambled(body);
    // The handler captures copies of the answer and status, so it does not depend on this
    // function's locals once the server runs.
    return std::make_unique<LoopbackServer>([answer, status](httplib::Server& http) {
        http.Get("/updrift/source.php",
                 [answer, status](const httplib::Request&, httplib::Response& res) {
                     res.status = status;
                     res.set_content(answer, "text/xml");
                 });
    });
}

// progress holds (code, detail) pairs in the order the callback received them.
struct SyncOutcome {
    int result = -1;
    Progress progress;
    std::vector<Found> detected;
};

// The address goes through the environment before the run, so each call reaches the server it was
// given. The store is local, so every run starts empty.
SyncOutcome Sync(ScratchEnv& env, const std::string& baseUrl, const StopFlag* stop = nullptr) {
    env.Set("UPDRIFT_SERVER_URL", baseUrl);
    SyncOutcome outcome;
    ProgramStore store;
    outcome.result = SyncDefinitions(
        [&](int code, long detail) { outcome.progress.emplace_back(code, detail); }, store, stop);
    outcome.detected = Detected(store);
    return outcome;
}

// The progress of a run that fetched and walked a document: begin, then done, both with detail 0.
const Progress kWalked = {{SP_SYNC_BEGIN, 0}, {SP_SYNC_DONE, 0}};

constexpr char kKey[] = "HKEY_LOCAL_MACHINE\\Software\\Vendor\\Reg";

// A reg rule with product_name and publisher elements, followed by whatever reg_path elements are
// given.
std::string RegRule(const std::string& product, const std::string& publisher,
                    const std::string& paths) {
    return "<reg><product_name>" + product + "</product_name><publisher>" + publisher +
           "</publisher>" + paths + "</reg>";
}

// A reg_path naming the fixture's Reg key and the given value name.
std::string RegPath(const std::string& value) {
    return std::string("<reg_path key_path=\"") + kKey + "\" value_name=\"" + value + "\"/>";
}

struct RuleCase {
    const char* what;
    std::string document;
    std::vector<Found> expected;  // in key order of the store
};

// In the Pairs case each folder is tried with each name in turn. Missing has neither file, and
// Alpha has no beta.dat but does have alpha.exe, so the search stops there and Beta is never
// reached. The product name comes from the rule, and the publisher and version from the file's
// version resource, since the rule gives neither.
std::vector<RuleCase> RuleCases() {
    // The kinds that file and registry rules store, used in the expected lists.
    const int F = KIND_FILE, R = KIND_REG;
    return {
        {"a root of any name; the items directly below it are walked",
         "<?xml version=\"1.0\"?>\n<anything_at_all><item>" +
             RegRule("Reg Product", "Vendor", RegPath("Version")) + "</item><group><item>" +
             RegRule("Nested", "Vendor", RegPath("Version")) + "</item></group></anything_at_all>",
         {{"Reg Product", "Vendor", "3.1", R}}},
        {"a root without items detects nothing", "<rules><other/>text</rules>", {}},
        {"names are case-sensitive: File and REG are not rules",
         "<r><item><REG><product_name>Upper</product_name><publisher>V</publisher>" +
             RegPath("Version") +
             "</REG><File><product_name>Upper File</product_name><file_path>Alpha</file_path>"
             "<file_name>alpha.exe</file_name></File>" +
             RegRule("After Them", "V", RegPath("Other")) + "</item></r>",
         {{"After Them", "V", "7.7", R}}},
        {"a file rule without product name and publisher is still tried",
         "<r><item><file><file_path>Alpha</file_path><file_name>alpha.exe</file_name></file>"
         "</item></r>",
         {{"Alpha From File", "Alpha File Co", "1.0.0.1", F}}},
        {"a registry rule with an empty or missing publisher is skipped",
         "<r><item>" + RegRule("Empty Publisher", "", RegPath("Version")) +
             "<reg><product_name>No Publisher</product_name>" + RegPath("Version") + "</reg>" +
             RegRule("", "V", RegPath("Version")) + RegRule("Kept", "V", RegPath("Other")) +
             "</item></r>",
         {{"Kept", "V", "7.7", R}}},
        {"a reg_path without value_name or key_path is skipped and the next one tried",
         "<r><item>" +
             RegRule("Paths", "V",
                     std::string("<reg_path key_path=\"") + kKey + "\"/>" +
                         "<reg_path value_name=\"Version\"/>" + "<reg_path key_path=\"" + kKey +
                         "\" value_name=\"\"/>" + RegPath("Other")) +
             "</item></r>",
         {{"Paths", "V", "7.7", R}}},
        {"an empty file_path is skipped without trying any file_name",
         "<r><item><file><product_name>Beta</product_name><publisher>B</publisher>"
         "<file_path></file_path><file_path>Beta</file_path><file_name>beta.dat</file_name>"
         "</file></item></r>",
         {{"Beta", "B", "", F}}},
        {"empty file names are skipped; pairs go folder by folder, name by name, and stop at the "
         "first find",
         "<r><item><file><product_name>Pairs</product_name>"
         "<file_path>Missing</file_path><file_path>Alpha</file_path><file_path>Beta</file_path>"
         "<file_name/><file_name>beta.dat</file_name><file_name>alpha.exe</file_name>"
         "</file></item></r>",
         {{"Pairs", "Alpha File Co", "1.0.0.1", F}}},
        {"a registry rule that detects ends the item: the later file rule is not tried",
         "<r><item>" + RegRule("Stopper", "V", RegPath("Version")) +
             "<file><product_name>Not Tried</product_name><file_path>Beta</file_path>"
             "<file_name>beta.dat</file_name></file></item></r>",
         {{"Stopper", "V", "3.1", R}}},
        {"a rule that finds nothing lets the next rule of the item be tried",
         "<r><item>" + RegRule("Fallback", "V", RegPath("Missing")) +
             "<file><product_name>Fallback</product_name><file_path>Beta</file_path>"
             "<file_name>beta.dat</file_name></file></item></r>",
         {{"Fallback", "", "", F}}},
        {"two items for one product are both tried; the second one's record stays",
         "<r><item>" + RegRule("Twice", "First", RegPath("Version")) + "</item><item>" +
             RegRule("Twice", "Second", RegPath("Other")) + "</item></r>",
         {{"Twice", "Second", "7.7", R}}},
        {"element texts are condensed and CDATA counts as text; a text after a child does not",
         "<r><item><reg><product_name>  Spaced \n\t  Name  </product_name>"
         "<publisher><![CDATA[Data Vendor]]></publisher>" +
             RegPath("Version") +
             "</reg></item><item><reg><product_name><!-- c -->Late Text</product_name>"
             "<publisher>V</publisher>" +
             RegPath("Version") + "</reg></item></r>",
         {{"Spaced Name", "Data Vendor", "3.1", R}}},
        {"only the first product_name and publisher count",
         "<r><item><reg><product_name>One</product_name><product_name>Two</product_name>"
         "<publisher></publisher><publisher>Later</publisher>" +
             RegPath("Version") + "</reg></item></r>",
         {}},
        {"UTF-8 texts reach the store as the characters they are",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><item>" +
             RegRule("\xc3\x9c"
                     "ber &#x00e9;dition",
                     "Vendor", RegPath("Version")) +
             "</item></r>",
         {{"\xc3\x9c"
           "ber \xc3\xa9"
           "dition",
           "Vendor", "3.1", R}}},
    };
}

// Skips when windres is missing, since the prefix needs built PE files. A failed build fails the
// test with the builder's message.
class ScanDefinitions : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::WindresAvailable())
            GTEST_SKIP() << "windres is not installed";
        prefix_ = std::make_unique<RulePrefix>(env_);
        ASSERT_TRUE(prefix_->Built()) << prefix_->Error();
    }

    ScratchEnv env_;
    std::unique_ptr<RulePrefix> prefix_;
};

// Every case must return 1 with the plain begin and done progress, whatever rules it holds. Only
// the store contents differ.
TEST_F(ScanDefinitions, RulesAreWalkedInDocumentOrder) {
    for (const RuleCase& c : RuleCases()) {
        SCOPED_TRACE(c.what);
        // A new server for each case, so each run fetches only that case's document.
        auto server = RulesServer(c.document);
        SyncOutcome outcome = Sync(env_, server->BaseUrl());
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(outcome.progress, kWalked);
        EXPECT_EQ(outcome.detected, c.expected);
    }
}

TEST_F(ScanDefinitions, ACutOffAnswerIsWalkedAsFarAsItWasRead) {
    const std::string whole = "<r><item>" + RegRule("First", "V", RegPath("Version")) +
                              "</item><item>" + RegRule("Second", "V", RegPath("Other")) +
                              "</item><item>" + RegRule("Third", "V", RegPath("Missing")) +
                              RegRule("Third", "V", RegPath("Version")) +
                              RegRule("Third", "Late", RegPath("Other")) + "</item></r>";
    // Cut inside the third rule of the third item, in its reg_path's attributes: the first two
    // rules were read whole, the third lost its value_name and is skipped.
    const std::size_t cut = whole.rfind("value_name") + 4;
    // The cut keeps "valu" of the last value_name, so the answer ends inside a tag with every
    // element still open. The walk still yields First at 3.1 and Second at 7.7, and the third item
    // ends with 3.1 from its Version path after the Missing path finds nothing.
    auto server = RulesServer(whole.substr(0, cut));
    SyncOutcome outcome = Sync(env_, server->BaseUrl());
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.progress, kWalked);
    EXPECT_EQ(outcome.detected, (std::vector<Found>{{"First", "V", "3.1", KIND_REG},
                                                    {"Second", "V", "7.7", KIND_REG},
                                                    {"Third", "V", "3.1", KIND_REG}}));
}

// A 500 status whose body is a rules document still counts as a successful walk.
TEST_F(ScanDefinitions, AnErrorStatusWithADocumentIsStillWalked) {
    auto server =
        RulesServer("<r><item>" + RegRule("Anyway", "V", RegPath("Version")) + "</item></r>", 500);
    SyncOutcome outcome = Sync(env_, server->BaseUrl());
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.detected, (std::vector<Found>{{"Anyway", "V", "3.1", KIND_REG}}));
}

TEST_F(ScanDefinitions, FailuresEndTheRunWithTheirCode) {
    {
        SCOPED_TRACE("refused connection");
        // Nothing listens on this address, so the run reports SP_CONNECT_ERROR right after begin
        // and returns 0.
        RefusingPort refusing;
        SyncOutcome outcome = Sync(env_, refusing.BaseUrl());
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.progress, (Progress{{SP_SYNC_BEGIN, 0}, {SP_CONNECT_ERROR, 0}}));
    }
    struct Case {
        const char* what;
        std::string body;
        long detail;
    };
    // Detail 2 means an empty answer, and detail 3 means an answer with no element, whether it
    // holds only a declaration and a comment, plain text or white space. Each of these runs
    // returns 0 and stores nothing.
    const Case cases[] = {
        {"empty answer", "", 2},
        {"declaration and comment only", "<?xml version=\"1.0\"?><!-- no rules today -->", 3},
        {"not XML at all", "Service temporarily unavailable", 3},
        {"white space only", " \r\n\t ", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto server = RulesServer(c.body);
        SyncOutcome outcome = Sync(env_, server->BaseUrl());
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.progress, (Progress{{SP_SYNC_BEGIN, 0}, {SP_FAILED, c.detail}}));
        EXPECT_TRUE(outcome.detected.empty());
    }
    {
        // The body is served unscrambled, and descrambling turns it into bytes that hold no rules,
        // so nothing is detected. The result code is not checked here.
        SCOPED_TRACE("an answer that was not scrambled is garbage after descrambling");
        const std::string plain =
            "<r><item>" + RegRule("Plain", "V", RegPath("Version")) + "</item></r>";
        LoopbackServer server([plain](httplib::Server& http) {
            http.Get("/updrift/source.php",
                     [plain](const httplib::Request&, httplib::Response& res) {
                         res.set_content(plain, "text/xml");
                     });
        });
        SyncOutcome outcome = Sync(env_, server.BaseUrl());
        EXPECT_TRUE(outcome.detected.empty());
    }
}

// A flag already set means the callback is never called. A flag set inside the first callback ends
// the run after SP_SYNC_BEGIN with 0 and no records.
TEST_F(ScanDefinitions, AStoppedRunSendsNothingMore) {
    auto server =
        RulesServer("<r><item>" + RegRule("Never", "V", RegPath("Version")) + "</item></r>");
    {
        SCOPED_TRACE("stopped before the call");
        StopFlag stop{true};
        SyncOutcome outcome = Sync(env_, server->BaseUrl(), &stop);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_TRUE(outcome.progress.empty());
        EXPECT_TRUE(outcome.detected.empty());
    }
    {
        SCOPED_TRACE("stopped while the first stage is shown");
        StopFlag stop{false};
        // SyncDefinitions is called directly here because the callback itself must set the flag.
        env_.Set("UPDRIFT_SERVER_URL", server->BaseUrl());
        Progress progress;
        ProgramStore store;
        int result = SyncDefinitions(
            [&](int code, long detail) {
                progress.emplace_back(code, detail);
                // Setting the flag from inside the callback shows that the run checks it after
                // reporting its first stage.
                stop = true;
            },
            store, &stop);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(progress, (Progress{{SP_SYNC_BEGIN, 0}}));
        EXPECT_TRUE(store.detectedPrograms.empty());
    }
}

// WalkScanDefinitions runs on a document given directly, with no server. A comment-only text gives
// NoElement, a flag already set gives Stopped before the reg rule, and an empty root gives Walked.
TEST(ScanDefinitionsWalk, StopsBetweenRulesAndReportsNoElement) {
    ScratchEnv env;
    ProgramStore store;
    EXPECT_EQ(WalkScanDefinitions("<!-- only a comment -->", store), WalkOutcome::NoElement);
    StopFlag stop{true};
    EXPECT_EQ(WalkScanDefinitions("<r><item><reg/></item></r>", store, &stop),
              WalkOutcome::Stopped);
    EXPECT_EQ(WalkScanDefinitions("<r/>", store), WalkOutcome::Walked);
}

}  // namespace
}  // namespace updrift
