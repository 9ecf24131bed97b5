/*
 * Tests how a tracking server's XML answer is applied to a run. ApplyTrackingResult reads the
 * result element's url and counts into RunResults and turns item elements into reported releases
 * for programs already in the ProgramStore. DetectedRun sets up a store with two detected programs
 * and the results of an earlier run, so each test can check what changed and what survived. The
 * answers cover attributes, length limits, missing roots or results, cut-off documents and the
 * optional debug copy written into a given folder.
 */
#include "tracking/tracking_result.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/text.h"
#include "detection/program_store.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

namespace fs = std::filesystem;
using test::ScratchEnv;

constexpr char kServer[] = "http://tracker.test:8480";
constexpr char16_t kDefaultPage[] = u"http://tracker.test:8480/updrift";

// Icons carry only a resource id, so the tests compare handles by identity, not by pixels.
IconHandle Icon(int id) {
    auto icon = std::make_shared<IconImage>();
    icon->resourceId = id;
    return icon;
}

// A run's store after detection: two programs, each with its own icon.
struct DetectedRun {
    ProgramStore store;
    IconHandle editorIcon = Icon(1);
    IconHandle playerIcon = Icon(2);
    RunResults results;

    // The two programs are put in with different detection kinds, and the player's name holds a
    // non-ASCII letter for the case-folding check.
    DetectedRun() {
        PutDetected(store, KIND_FILE, u"Foo Editor", u"Foo Inc", u"1.0", editorIcon);
        PutDetected(store, KIND_REG, u"Caf\u00e9 Player", u"Bar", u"2.0", playerIcon);
        // What an earlier run left; must survive a failed answer.
        results.ResultUrl = u"http://earlier/";
        results.NewUpdates = u"9";
        results.BetaUpdates = u"8";
    }

    // No debug copy: the flag is false and the folder is empty.
    TrackingOutcome Apply(const std::string& answer) {
        return ApplyTrackingResult(answer, false, u"", store, results);
    }

    // Product name -> (version, id) of every reported release.
    std::map<std::u16string, std::pair<std::u16string, std::u16string>> Releases() const {
        std::map<std::u16string, std::pair<std::u16string, std::u16string>> releases;
        // Keyed by the name the server wrote, so a release for "FOO EDITOR" shows up under that
        // spelling, not the detected one.
        for (const auto& [key, release] : store.reportedReleases) {
            releases[release->productName.Str()] = {release->version.Str(),
                                                    release->releaseId.Str()};
        }
        return releases;
    }
};

// Builds one item element; the tests join these without spaces or escaping, so names must not
// contain XML markup.
std::string Item(const std::string& name, const std::string& version, const std::string& id) {
    return "<item><product_name>" + name + "</product_name><version>" + version + "</version><id>" +
           id + "</id></item>";
}

// The answer starts with a UTF-8 byte-order mark and an XML declaration, neither of which may stop
// the parse.
TEST(TrackingResult, StoresPageCountsAndReleasesOfDetectedPrograms) {
    ScratchEnv env;
    env.Set("UPDRIFT_SERVER_URL", kServer);
    DetectedRun run;
    // Only items that are direct children of the root count, so the one inside result and the one
    // inside other are ignored. Items naming no detected program, with an empty id or with no
    // version add nothing and do not replace the earlier Foo Editor release.
    const std::string answer =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<answer>\n"
        "  <result url=\"http://tracker.test/r?id=5&amp;k=1\" new_updates=\"3\" "
        "beta_updates=\"1\">\n" +
        Item("Inside Result", "1", "1") + "</result>\n" +
        Item("FOO EDITOR", "1.5", "100") +          // differs only in ASCII case
        Item("caf\xC3\xA9 player", "2.1", "200") +  // only ASCII letters fold; é is é
        Item("Not Detected", "1", "300") +
        "<item><product_name>Foo Editor</product_name><version>1.6</version><id></id></item>" +
        "<item><product_name>Foo Editor</product_name><id>9</id></item>" + "<other>" +
        Item("Foo Editor", "0.1", "1") + "</other>" + "</answer>";

    ASSERT_EQ(run.Apply(answer), TrackingOutcome::Applied);

    // The "&amp;" entity in the url attribute arrives unescaped.
    EXPECT_EQ(run.results.ResultUrl, std::u16string_view(u"http://tracker.test/r?id=5&k=1"));
    EXPECT_EQ(run.results.NewUpdates, std::u16string_view(u"3"));
    EXPECT_EQ(run.results.BetaUpdates, std::u16string_view(u"1"));
    using Release = std::pair<std::u16string, std::u16string>;
    // Names match with ASCII-only case folding, yet each release keeps the name as the server
    // wrote it.
    EXPECT_EQ(run.Releases(), (std::map<std::u16string, Release>{
                                  {u"FOO EDITOR", {u"1.5", u"100"}},
                                  {u"caf\u00e9 player", {u"2.1", u"200"}},
                              }));
    // The release shows the detected program's own icon.
    EXPECT_EQ(FindRelease(run.store, u"Foo Editor")->icon, run.editorIcon);
    EXPECT_EQ(FindRelease(run.store, u"Caf\u00e9 Player")->icon, run.playerIcon);
}

// Empty attributes act like missing ones: the url falls back to the server base plus "/updrift",
// and the counts fall back to "0".
TEST(TrackingResult, MissingOrEmptyAttributesTakeTheirDefaults) {
    ScratchEnv env;
    // A trailing slash on the server variable still yields kDefaultPage, with no doubled slash.
    env.Set("UPDRIFT_SERVER_URL", std::string(kServer) + "/");
    struct Case {
        std::string result;
        std::u16string url, newUpdates, betaUpdates;
    };
    const Case cases[] = {
        {"<result/>", kDefaultPage, u"0", u"0"},
        {"<result url=\"\" new_updates=\"3\"/>", kDefaultPage, u"3", u"0"},
        {"<result url=\"http://x/\" new_updates=\"\" beta_updates=\" 02\"/>", u"http://x/", u"0",
         u" 02"},  // counts stay as the server wrote them
    };
    for (const Case& c : cases) {
        DetectedRun run;
        // Each result is wrapped in a bare root element, because the answer needs a root before
        // its result is read.
        ASSERT_EQ(run.Apply("<r>" + c.result + "</r>"), TrackingOutcome::Applied) << c.result;
        EXPECT_EQ(run.results.ResultUrl, std::u16string_view(c.url)) << c.result;
        EXPECT_EQ(run.results.NewUpdates, std::u16string_view(c.newUpdates)) << c.result;
        EXPECT_EQ(run.results.BetaUpdates, std::u16string_view(c.betaUpdates)) << c.result;
    }
}

// Limits traced here: the 2009-character url keeps its first 1023 characters, the 100-digit counts
// keep 31, and the 50-digit version and id keep 31.
TEST(TrackingResult, OverlongValuesAreCutToTheirFields) {
    ScratchEnv env;
    DetectedRun run;
    const std::string url = "http://x/" + std::string(2000, 'u');
    const std::string count(100, '7');
    ASSERT_EQ(run.Apply("<r><result url=\"" + url + "\" new_updates=\"" + count +
                        "\" beta_updates=\"" + count + "\"/>" +
                        Item("Foo Editor", std::string(50, '1'), std::string(50, '2')) + "</r>"),
              TrackingOutcome::Applied);
    EXPECT_EQ(run.results.ResultUrl, std::u16string_view(Utf8ToUtf16(url.substr(0, 1023))));
    EXPECT_EQ(run.results.NewUpdates, std::u16string_view(Utf8ToUtf16(count.substr(0, 31))));
    EXPECT_EQ(run.results.BetaUpdates, std::u16string_view(Utf8ToUtf16(count.substr(0, 31))));
    const ReportedRelease* release = FindRelease(run.store, u"Foo Editor");
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->version.Length(), 31u);
    EXPECT_EQ(release->releaseId.Length(), 31u);
}

// Text with no element, or with only a declaration and a comment, gives NoRoot. A root with no
// direct result child gives NoResult, and neither a "results" element nor a result nested in an
// item counts. In every case the earlier url and counts stay and no release is stored, even when
// items are present.
TEST(TrackingResult, AnswersWithoutRootOrResultStoreNothing) {
    ScratchEnv env;
    struct Case {
        std::string answer;
        TrackingOutcome outcome;
    };
    const Case cases[] = {
        {"", TrackingOutcome::NoRoot},
        {"Service Unavailable", TrackingOutcome::NoRoot},
        {"<?xml version=\"1.0\"?><!-- nothing -->", TrackingOutcome::NoRoot},
        {"<r>" + Item("Foo Editor", "2", "1") + "</r>", TrackingOutcome::NoResult},
        {"<r><results url=\"http://x/\"/><item><result/></item></r>", TrackingOutcome::NoResult},
        {"<html><body><h1>502 Bad Gateway</h1></body></html>", TrackingOutcome::NoResult},
    };
    for (const Case& c : cases) {
        DetectedRun run;
        EXPECT_EQ(run.Apply(c.answer), c.outcome) << c.answer;
        EXPECT_EQ(run.results.ResultUrl, std::u16string_view(u"http://earlier/")) << c.answer;
        EXPECT_EQ(run.results.NewUpdates, std::u16string_view(u"9")) << c.answer;
        EXPECT_EQ(run.results.BetaUpdates, std::u16string_view(u"8")) << c.answer;
        EXPECT_TRUE(run.store.reportedReleases.empty()) << c.answer;
    }
}

// The answer ends inside an unfinished item; what was parsed before the cut is still applied, and
// the partial item adds nothing.
TEST(TrackingResult, ACutOffAnswerKeepsWhatCameBeforeTheCut) {
    ScratchEnv env;
    DetectedRun run;
    ASSERT_EQ(run.Apply("<r><result new_updates=\"2\"/>" + Item("Foo Editor", "3", "7") +
                        Item("Foo Editor", "4", "8") + "<item><product_name>Caf"),
              TrackingOutcome::Applied);
    EXPECT_EQ(run.results.NewUpdates, std::u16string_view(u"2"));
    using Release = std::pair<std::u16string, std::u16string>;
    // A later item for the same product replaces the earlier one.
    EXPECT_EQ(run.Releases(), (std::map<std::u16string, Release>{{u"Foo Editor", {u"4", u"8"}}}));
}

// The debug copy is the parser's re-rendering of the answer, not its raw bytes. It differs from
// the input and keeps "&amp;" escaped, and printing it again with TiXmlPrinter gives the same text
// as printing the original.
TEST(TrackingResult, DebugCopyIsTheLibrarysRenderingAndNeedsARealFolder) {
    ScratchEnv env;
    const std::string answer = "<r ><result  url='http://x/?a=1&amp;b=2' /><item/></r>";

    const fs::path folder = env.Root() / "app" / "debug";
    fs::create_directories(folder);
    DetectedRun run;
    // The debug flag is the folder check a caller would make; it is true here because the folder
    // exists.
    ASSERT_EQ(ApplyTrackingResult(answer, IsExistingDirectory(Utf8ToUtf16(folder.string())),
                                  Utf8ToUtf16(folder.string()), run.store, run.results),
              TrackingOutcome::Applied);
    TiXmlDocument expected;
    expected.Parse(answer.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    TiXmlPrinter printer;
    expected.Accept(&printer);
    const std::string copy = test::ReadFileBytes(folder / "up_drift_result.xml");
    EXPECT_NE(copy, answer);
    EXPECT_NE(copy.find("url=\"http://x/?a=1&amp;b=2\""), std::string::npos) << copy;
    TiXmlDocument reread;
    reread.Parse(copy.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    TiXmlPrinter reprinted;
    reread.Accept(&reprinted);
    EXPECT_EQ(reprinted.Str(), printer.Str());

    // "debug" as a plain file: no copy, and the file is left alone.
    const fs::path plain = env.Root() / "other" / "debug";
    // A plain file at the folder's path makes the flag false, so nothing is written there and the
    // file keeps its bytes.
    test::WriteFileBytes(plain, "keep");
    DetectedRun second;
    const std::u16string plainDir = Utf8ToUtf16(plain.string());
    ASSERT_EQ(ApplyTrackingResult(answer, IsExistingDirectory(plainDir), plainDir, second.store,
                                  second.results),
              TrackingOutcome::Applied);
    EXPECT_EQ(test::ReadFileBytes(plain), "keep");
    EXPECT_FALSE(fs::exists(env.Root() / "other" / "debug" / "up_drift_result.xml"));

    // A failed answer writes no copy either.
    fs::remove(folder / "up_drift_result.xml");
    DetectedRun third;
    // Even with the flag forced true, a NoResult answer writes no copy; the earlier copy was
    // removed first, so its absence shows this.
    EXPECT_EQ(
        ApplyTrackingResult("<r/>", true, Utf8ToUtf16(folder.string()), third.store, third.results),
        TrackingOutcome::NoResult);
    EXPECT_FALSE(fs::exists(folder / "up_drift_result.xml"));
}

}  // namespace
}  // namespace updrift
