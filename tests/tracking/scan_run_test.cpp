/*
 * Runs ScanWorker through whole scans against a canned tracking server whose address is put in
 * UPDRIFT_SERVER_URL, recording each call the run makes on its RunHost. The tests check the order
 * of progress codes, whether results are applied, and when a results page opens or a close is
 * asked for. They cover success, failing answers, a refused connection, and a stop at each stage
 * or during the transfer. A final test starts and stops 300 overlapping runs whose callbacks pass
 * through UiThread. It checks that no results are applied for a run after that run has reported
 * its end.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "app/app_settings.h"
#include "detection/program_store.h"
#include "support/canned_tracking_server.h"
#include "support/scratch_env.h"
#include "tracking/progress.h"
#include "tracking/scan_run.h"

namespace updrift {
namespace {

// Holds every progress code in order, the count and value of the last applied results, each opened
// page and the number of close requests.
struct Recorded {
    std::vector<std::pair<int, long>> codes;
    int resultsApplied = 0;
    RunResults results;
    std::vector<std::u16string> pagesOpened;
    int closeRequests = 0;
};

// A run on the calling thread whose host records everything it is told.
std::shared_ptr<ScanRun> RecordingRun(Recorded& out, const AppSettings& settings, bool quiet) {
    RunHost host;
    host.progress = [&out](int code, long detail) { out.codes.emplace_back(code, detail); };
    host.applyResults = [&out](const RunResults& r) {
        ++out.resultsApplied;
        out.results = r;
    };
    host.openResultsPage = [&out](const std::u16string& url) { out.pagesOpened.push_back(url); };
    host.requestClose = [&out] { ++out.closeRequests; };
    return MakeScanRun(1, settings, u"/nonexistent-app-dir", quiet, host);
}

// CloseNoFound decides whether a run that finds nothing asks to close. ShowAll is switched on for
// every run here.
std::unique_ptr<AppSettings> Settings(std::uint32_t closeNoFound) {
    auto settings = std::make_unique<AppSettings>();
    settings->CloseNoFound = closeNoFound;
    settings->ShowAll = 1;
    return settings;
}

using Codes = std::vector<std::pair<int, long>>;

TEST(ScanRun, ACompletedRunReportsEveryStageAndHandsOverItsResults) {
    test::ScratchEnv env;
    test::CannedAnswers answers;
    answers.result = "<a><result url=\"http://127.0.0.1/page\" new_updates=\"0\" beta_updates=\"0\"/></a>";
    test::CannedTrackingServer server(answers);
    env.Set("UPDRIFT_SERVER_URL", server.BaseUrl());

    struct Case {
        bool quiet;
        std::uint32_t closeNoFound;
        std::size_t pages;
        int closes;
    };
    // Quiet runs open no page. A close is asked for only when CloseNoFound is set, and that holds
    // even when the run is quiet.
    for (const auto& c : {Case{false, 1, 1, 1}, Case{true, 1, 0, 1}, Case{false, 0, 1, 0}}) {
        Recorded got;
        auto settings = Settings(c.closeNoFound);
        ScanWorker(RecordingRun(got, *settings, c.quiet));
        EXPECT_EQ(got.codes, (Codes{{SP_SYNC_BEGIN, 0}, {SP_SYNC_DONE, 0}, {SP_SCAN_BEGIN, 0},
                                    {SP_SENDING, 0}, {SP_COMPLETED, 0}}));
        EXPECT_EQ(got.resultsApplied, 1);
        EXPECT_EQ(got.results.ResultUrl.View(), u"http://127.0.0.1/page");
        EXPECT_EQ(got.pagesOpened.size(), c.pages);
        EXPECT_EQ(got.closeRequests, c.closes);
    }
}

TEST(ScanRun, SomethingFoundKeepsTheProgramOpen) {
    test::ScratchEnv env;
    test::CannedAnswers answers;
    // One beta update counts as something found, so there is no close even with CloseNoFound set.
    answers.result = "<a><result new_updates=\"0\" beta_updates=\"1\"/></a>";
    test::CannedTrackingServer server(answers);
    env.Set("UPDRIFT_SERVER_URL", server.BaseUrl());
    Recorded got;
    auto settings = Settings(1);
    ScanWorker(RecordingRun(got, *settings, true));
    ASSERT_FALSE(got.codes.empty());
    EXPECT_EQ(got.codes.back().first, SP_COMPLETED);
    EXPECT_EQ(got.closeRequests, 0);
}

TEST(ScanRun, FailuresEndTheRunWithTheirCodeAndChangeNothing) {
    struct Case {
        const char* answer;
        std::pair<int, long> last;
    };
    // An empty answer ends with detail 4, text that is not a document with 5, and a document
    // without a result element with 6.
    const Case cases[] = {
        {"", {SP_FAILED, 4}},
        {"this is no document", {SP_FAILED, 5}},
        {"<a><item/></a>", {SP_FAILED, 6}},
    };
    for (const auto& c : cases) {
        test::ScratchEnv env;
        test::CannedAnswers answers;
        answers.result = c.answer;
        test::CannedTrackingServer server(answers);
        env.Set("UPDRIFT_SERVER_URL", server.BaseUrl());
        Recorded got;
        auto settings = Settings(1);
        ScanWorker(RecordingRun(got, *settings, false));
        ASSERT_FALSE(got.codes.empty());
        EXPECT_EQ(got.codes.back(), c.last) << c.answer;
        EXPECT_EQ(got.resultsApplied, 0);
        EXPECT_TRUE(got.pagesOpened.empty());
        EXPECT_EQ(got.closeRequests, 0);
    }
    // With the port refused, the run stops right after SP_SYNC_BEGIN, so the sync stage is the
    // first to contact the server and a failure there skips every later stage.
    test::ScratchEnv env;
    test::RefusingPort refused;
    env.Set("UPDRIFT_SERVER_URL", refused.BaseUrl());
    Recorded got;
    auto settings = Settings(0);
    ScanWorker(RecordingRun(got, *settings, false));
    EXPECT_EQ(got.codes, (Codes{{SP_SYNC_BEGIN, 0}, {SP_CONNECT_ERROR, 0}}));
}

TEST(ScanRun, AStoppedRunSendsNothingMoreFromAnyStage) {
    test::ScratchEnv env;
    test::CannedTrackingServer server(test::CannedAnswers{});
    env.Set("UPDRIFT_SERVER_URL", server.BaseUrl());
    for (int stopAt : {SP_SYNC_BEGIN, SP_SYNC_DONE, SP_SCAN_BEGIN, SP_SENDING}) {
        Recorded got;
        auto settings = Settings(1);
        auto run = RecordingRun(got, *settings, false);
        // A raw pointer is captured because capturing run would store a shared_ptr inside the
        // run's own host and keep it alive forever.
        ScanRun* raw = run.get();
        run->host.progress = [&got, raw, stopAt](int code, long detail) {
            got.codes.emplace_back(code, detail);
            if (code == stopAt) raw->stop.store(true);  // the user pressed Stop Now meanwhile
        };
        ScanWorker(run);
        ASSERT_FALSE(got.codes.empty());
        // The last code is the one at which stop was set, so each stage checks the flag before it
        // reports the next.
        EXPECT_EQ(got.codes.back().first, stopAt);
        EXPECT_EQ(got.resultsApplied, 0);
        EXPECT_TRUE(got.pagesOpened.empty());
        EXPECT_EQ(got.closeRequests, 0);
    }
}

TEST(ScanRun, StopDuringTheTransferAbandonsItAndKeepsThePreviousResults) {
    test::ScratchEnv env;
    test::CannedAnswers answers;
    answers.stallTrackMs = 60000;
    test::CannedTrackingServer server(answers);
    env.Set("UPDRIFT_SERVER_URL", server.BaseUrl());
    Recorded got;
    auto settings = Settings(1);
    auto run = RecordingRun(got, *settings, false);
    std::thread worker([run] { ScanWorker(run); });
    while (server.Reports() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    run->stop.store(true);
    worker.join();  // returns long before the server's stall ends
    // The stall is lifted only after the worker has returned, which shows the worker did not wait
    // for it.
    server.Release();
    ASSERT_FALSE(got.codes.empty());
    EXPECT_EQ(got.codes.back().first, SP_SENDING);
    EXPECT_EQ(got.resultsApplied, 0);
}

// A stand-in for the window's thread: calls from workers wait until it has run them, as a
// blocking invocation does; it applies a call only for the run it considers current.
class UiThread {
public:
    UiThread() : thread_([this] { Loop(); }) {}
    // done_ is set by a queued task, so every task posted earlier still runs before the loop ends.
    ~UiThread() {
        Post([this] { done_ = true; });
        thread_.join();
    }

    void Post(std::function<void()> task) {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        ready_.notify_one();
    }
    // Blocks until the task has run on the loop's thread, which is why capturing by reference is
    // enough. Calling it from that thread would wait forever on its own queue.
    void Send(std::function<void()> task) {
        std::promise<void> handled;
        auto future = handled.get_future();
        Post([&] {
            task();
            handled.set_value();
        });
        future.wait();
    }

private:
    // A task runs outside the lock, so it may post more tasks without blocking.
    void Loop() {
        while (!done_) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    bool done_ = false;  // touched on the loop's thread only
    std::thread thread_;
};

// Starting a run stops the one before it, and every third start is also followed by a stop with no
// run current. Reports from a run that is not current are dropped.
TEST(ScanRun, HundredsOfStartsAndStopsLeaveOnlyTheCurrentRunVisible) {
    test::ScratchEnv env;
    test::CannedTrackingServer server(test::CannedAnswers{});
    env.Set("UPDRIFT_SERVER_URL", server.BaseUrl());
    auto settings = Settings(1);

    // State of the "window", touched on the UI thread only.
    std::uint64_t current = 0;
    std::shared_ptr<ScanRun> currentRun;
    int staleApplied = 0;
    int completed = 0;

    UiThread ui;
    std::vector<std::thread> workers;
    std::mt19937 random(12345);
    for (std::uint64_t id = 1; id <= 300; ++id) {
        RunHost host;
        host.progress = [&, id](int code, long) {
            ui.Send([&, id, code] {
                if (id != current) return;  // a stopped run's late report is dropped
                if (code == SP_COMPLETED) ++completed;
                // Any code from SP_COMPLETED upward is treated here as the end of the run: it
                // clears currentRun while current keeps the id. Results arriving afterwards count
                // as stale.
                if (code >= SP_COMPLETED) currentRun.reset();
            });
        };
        host.applyResults = [&, id](const RunResults&) {
            ui.Send([&, id] {
                if (id != current) return;
                // This only counts when the id is still current but its run has already ended, so
                // zero means results always come before the run's final code.
                if (!currentRun || currentRun->id != id) ++staleApplied;
            });
        };
        auto run = MakeScanRun(id, *settings, u"/nonexistent", true, host);
        ui.Send([&, run] {
            if (currentRun) currentRun->stop.store(true);  // starting stops the earlier run
            currentRun = run;
            current = run->id;
        });
        workers.emplace_back([run] { ScanWorker(run); });
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        if (id % 3 == 0) {
            ui.Send([&] {
                if (currentRun) currentRun->stop.store(true);
                currentRun.reset();
                current = 0;
            });
        }
    }
    // Stopped runs must still finish, or this join would hang.
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(staleApplied, 0);
    // How many runs complete depends on timing, so only stale applications are asserted.
    EXPECT_GE(completed, 0);
}

}  // namespace
}  // namespace updrift
