/*
 * Tests CheckForNewVersion against a local HTTP server that answers the update check. The answer
 * is either empty, meaning no update, or a download address. In the foreground the user is asked
 * through an AskYesNo callback, and only http or https addresses are opened. With StartHidden set,
 * the offer is stored in UpdateUrl and UpdatePending for later. Launches are caught by a
 * LaunchRecorder script set as UPDRIFT_OPEN_COMMAND, and a second recorder set as the custom
 * browser shows that it is never started.
 */
#include "tracking/version_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "app/updrift_app.h"
#include "core/text.h"
#include "platform/process_launch.h"
#include "support/loopback_server.h"
#include "support/scratch_env.h"
#include "tracking/launch_recorder.h"

namespace updrift {
namespace {

using test::LaunchRecorder;
using test::LoopbackServer;
using test::ScratchEnv;
using Arguments = std::vector<std::string>;

// A version-check server whose answer the test sets; it remembers the versions asked about.
class UpdateServer {
public:
    UpdateServer()
        : server_([this](httplib::Server& http) {
              http.Get("/updrift/check_update.php", [this](const httplib::Request& request,
                                                           httplib::Response& response) {
                  std::lock_guard lock(mutex_);
                  asked_.push_back(request.has_param("version") ? request.get_param_value("version")
                                                                : "<none>");
                  response.set_content(answer_, "text/plain");
              });
          }) {}

    std::string BaseUrl() const { return server_.BaseUrl(); }
    void Answer(std::string answer) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
    }
    std::vector<std::string> Asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    std::mutex mutex_;
    std::string answer_;
    std::vector<std::string> asked_;
    LoopbackServer server_;  // last: stops before the rest goes
};

// The window system's question, answered as the test chooses.
struct Question {
    bool answer = false;
    std::vector<std::pair<std::u16string, std::u16string>> asked;

    // The returned callback captures this, so the Question must outlive it; the tests assign a new
    // value to the same object rather than making a new one.
    AskYesNo Ask() {
        return [this](const std::u16string& caption, const std::u16string& text) {
            asked.emplace_back(caption, text);
            return answer;
        };
    }
};

struct VersionCheckTest : ::testing::Test {
    ScratchEnv env;
    UpdateServer server;
    LaunchRecorder opener{env.Root() / "opener"};
    LaunchRecorder customBrowser{env.Root() / "browser"};
    CUpdriftApp app;
    Question question;

    // The custom browser command points at its own recorder, so any launch through it would show
    // up in customBrowser's records.
    VersionCheckTest() {
        env.Set("UPDRIFT_SERVER_URL", server.BaseUrl());
        env.Set("UPDRIFT_OPEN_COMMAND", opener.Script().string());
        // Never the custom browser, whatever the settings say.
        app.CurrentSettings->BrowserMode = 1;
        app.CurrentSettings->CustomBrowser = Utf8ToUtf16(customBrowser.Script().string() + " %1");
    }
};

// An empty answer gives a false return, no question and no stored address, and the request still
// carried the program's version "1.1.0".
TEST_F(VersionCheckTest, AnEmptyAnswerLetsTheProgramGoOnSilently) {
    server.Answer("");
    EXPECT_FALSE(CheckForNewVersion(app, question.Ask()));
    EXPECT_TRUE(question.asked.empty());
    EXPECT_TRUE(app.UpdateUrl.Empty());
    EXPECT_EQ(app.UpdatePending, 0);
    EXPECT_EQ(server.Asked(), std::vector<std::string>{"1.1.0"});
}

// Pointing the base at a port that refuses connections makes the exchange fail, and the outcome is
// the same as for an empty answer.
TEST_F(VersionCheckTest, AFailedExchangeLetsTheProgramGoOnSilently) {
    test::RefusingPort refusing;
    env.Set("UPDRIFT_SERVER_URL", refusing.BaseUrl());
    EXPECT_FALSE(CheckForNewVersion(app, question.Ask()));
    EXPECT_TRUE(question.asked.empty());
    EXPECT_EQ(app.UpdatePending, 0);
}

// Every case returns true after one question with the fixed caption and text, and stores the
// answer as UpdateUrl whatever it is. Only "yes" given to an http or https address, with the
// scheme's letter case ignored, starts the opener. Markup, other schemes, paths, spaces and a
// trailing newline start nothing.
TEST_F(VersionCheckTest, InTheForegroundTheUserIsAskedAndTheProgramEndsEitherWay) {
    struct Case {
        std::string answer;
        bool yes;
        bool opened;
    };
    const Case cases[] = {
        {"http://downloads.example/updrift-setup.exe", true, true},
        {"HTTPS://downloads.example/new?v=2&x=1", true, true},
        {"http://downloads.example/updrift-setup.exe", false, false},
        // Not web addresses: never handed to anything.
        {"<html><body>404 Not Found</body></html>", true, false},
        {"ftp://downloads.example/setup.exe", true, false},
        {"/usr/bin/id", true, false},
        {"http://downloads.example/a b", true, false},
        {"http://downloads.example/new\n", true, false},
    };
    int expectedOpens = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        server.Answer(c.answer);
        question = Question{c.yes, {}};

        EXPECT_TRUE(CheckForNewVersion(app, question.Ask()));

        ASSERT_EQ(question.asked.size(), 1u);
        EXPECT_EQ(question.asked[0].first, u"Updrift Update Notification");
        EXPECT_EQ(question.asked[0].second,
                  u"Updrit new version is available now.\r\nCurrent version is not supported by "
                  u"our platform.\r\n\r\nClick Yes to free download the new version or click No "
                  u"to quit the program.");
        EXPECT_EQ(app.UpdateUrl, std::u16string_view(Utf8ToUtf16(c.answer)));
        EXPECT_EQ(app.UpdatePending, 0);
        if (c.opened) {
            ++expectedOpens;
            // Records pile up across cases, so the expected count grows by one for each opened
            // case and the new address must be among them.
            const auto records = opener.WaitForRecords(expectedOpens);
            EXPECT_EQ(records.size(), static_cast<std::size_t>(expectedOpens));
            EXPECT_NE(std::find(records.begin(), records.end(), Arguments{c.answer}),
                      records.end());
        }
    }
    // A last start shows that no case started anything it should not have.
    ASSERT_TRUE(OpenWithDefaultHandler(u"http://sentinel/"));
    EXPECT_EQ(opener.WaitForRecords(expectedOpens + 1).size(),
              static_cast<std::size_t>(expectedOpens + 1));
    EXPECT_TRUE(customBrowser.Records().empty());
}

// Hidden start: no question and a false return, while the address waits in UpdateUrl with
// UpdatePending set to 1.
TEST_F(VersionCheckTest, InTheBackgroundTheOfferWaitsForTheWindow) {
    app.StartHidden = 1;
    server.Answer("http://downloads.example/new");
    EXPECT_FALSE(CheckForNewVersion(app, question.Ask()));
    EXPECT_TRUE(question.asked.empty());
    EXPECT_EQ(app.UpdatePending, 1);
    EXPECT_EQ(app.UpdateUrl, std::u16string_view(u"http://downloads.example/new"));
}

// A 2000-character answer keeps only its first 1022 characters.
TEST_F(VersionCheckTest, ALongAnswerIsCutTo1022Characters) {
    app.StartHidden = 1;
    std::string answer = "http://downloads.example/";
    answer += std::string(2000 - answer.size(), 'a');
    server.Answer(answer);
    EXPECT_FALSE(CheckForNewVersion(app, question.Ask()));
    EXPECT_EQ(app.UpdateUrl, std::u16string_view(Utf8ToUtf16(answer.substr(0, 1022))));
}

}  // namespace
}  // namespace updrift
