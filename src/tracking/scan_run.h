// One tracking run and the thread that performs it.
//
// The run owns everything it works on (its store, its inventory, a copy of the settings), so the
// worker never shares mutable state with the window. Stopping is setting the stop flag and
// forgetting the run: the worker checks the flag between steps and inside the walks and the
// transfer, sends nothing once it is set, and the run's objects die when the worker lets go of
// its last reference.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/app_settings.h"
#include "core/stop_flag.h"
#include "detection/inventory.h"
#include "tracking/progress.h"
#include "tracking/run_results.h"

namespace updrift {

struct ProgramStore;

// Where a run's reports go. Every call but requestClose blocks until handled; the receiver
// applies a call only while the run is still its current one (it may have been stopped between
// the worker's check and the call).
struct RunHost {
    ProgressSink progress;
    // The result fields of the answer, to be copied into the live settings.
    std::function<void(const RunResults&)> applyResults;
    // Open the results page (not called for a quiet run).
    std::function<void(const std::u16string& url)> openResultsPage;
    // Close the program: nothing new was found and the settings ask for it. Does not wait.
    std::function<void()> requestClose;
};

struct ScanRun {
    std::uint64_t id = 0;
    StopFlag stop{false};
    std::shared_ptr<ProgramStore> store;
    std::shared_ptr<InstalledInventory> inventory;  // set by the worker after SP_SCAN_BEGIN
    std::unique_ptr<AppSettings> settings;          // the options and hide lists of the run
    std::u16string appDir;                          // base of the "debug" folder
    bool quietRun = false;
    RunHost host;
};

// A new run with an empty store and a copy of `settings`.
std::shared_ptr<ScanRun> MakeScanRun(std::uint64_t id, const AppSettings& settings,
                                     std::u16string appDir, bool quietRun, RunHost host);

// The thread procedure: one whole run, from the rule download to the close rule. Returns when
// the run has ended, completed or not.
void ScanWorker(std::shared_ptr<ScanRun> run);

// Starts ScanWorker on a new detached thread that keeps the run alive until it ends.
void StartScanWorker(std::shared_ptr<ScanRun> run);

// The close rule: both counts exactly "0".
bool NothingFound(const RunResults& results);

}  // namespace updrift
