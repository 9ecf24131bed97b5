/*
 * Performs one tracking run on a worker thread. It downloads the rules, builds the
 * installed-program inventory, builds and posts the report, applies the answer, and then calls the
 * host. A stop check follows each stage, and Send tests the flag both before and after reporting,
 * so a stopped run returns at its next step. A failure reports an SP_ code with a detail number
 * and ends the run.
 */
#include <chrono>
#include <thread>

#include "detection/inventory.h"
#include "detection/program_store.h"
#include "detection/scan_definitions.h"
#include "detection/system_identification.h"
#include "tracking/scan_report.h"
#include "tracking/scan_run.h"
#include "tracking/server_client.h"
#include "tracking/server_urls.h"
#include "tracking/tracking_result.h"

namespace updrift {

namespace {

std::uint32_t TickCount() {
    using namespace std::chrono;
    // Truncating to 32 bits wraps after about 49.7 days, but unsigned subtraction in TickCount() -
    // start still gives the right elapsed time while a run lasts less than that.
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Sends one progress code unless the run was stopped; false when it was.
bool Send(ScanRun& run, int code, long detail = 0) {
    // Testing again after the call catches a stop made while the blocking host call was in
    // progress.
    if (StopRequested(&run.stop)) return false;
    if (run.host.progress) run.host.progress(code, detail);
    return !StopRequested(&run.stop);
}

}  // namespace

std::shared_ptr<ScanRun> MakeScanRun(std::uint64_t id, const AppSettings& settings,
                                     std::u16string appDir, bool quietRun, RunHost host) {
    auto run = std::make_shared<ScanRun>();
    run->id = id;
    run->store = std::make_shared<ProgramStore>();
    run->settings = std::make_unique<AppSettings>();
    run->settings->CopyOptionsFrom(settings);
    run->settings->CopyResultsFrom(settings);
    run->appDir = std::move(appDir);
    run->quietRun = quietRun;
    run->host = std::move(host);
    return run;
}

bool NothingFound(const RunResults& results) {
    return results.NewUpdates == std::u16string_view(u"0") &&
           results.BetaUpdates == std::u16string_view(u"0");
}

void ScanWorker(std::shared_ptr<ScanRun> runPointer) {
    ScanRun& run = *runPointer;
    const std::uint32_t start = TickCount();

    // Rules: SP_SYNC_BEGIN, then SP_SYNC_DONE or the failure code it sent.
    const ProgressSink send = [&run](int code, long detail) { Send(run, code, detail); };
    // SyncDefinitions reports its own failure codes through send, so nothing more is sent here.
    if (!SyncDefinitions(send, *run.store, &run.stop)) return;

    if (!Send(run, SP_SCAN_BEGIN)) return;
    run.inventory = BuildInstalledInventory(&run.stop);
    if (StopRequested(&run.stop)) return;

    std::u16string osName;
    GetOsDisplayName(osName);
    std::string machineCode;
    // This text equals kNoMachineCode, so the report's own fallback is never needed here.
    if (!GetMacAddressText(machineCode)) machineCode = "00-00-00-00-00-00";
    const ScanReportInputs inputs{*run.settings, *run.store, *run.inventory, osName, machineCode};
    // The elapsed time covers the rule download, the inventory and the system lookups, not the
    // post.
    const std::string report = BuildEncodedScanReport(inputs, TickCount() - start);

    // The debug switch is tested once; it governs both copies.
    const std::u16string debugDir = run.appDir + u"/debug";
    const bool debug = IsExistingDirectory(debugDir);
    if (debug) WriteDebugCopy(debugDir, u"up_drift_scan.xml", report);

    if (!Send(run, SP_SENDING)) return;
    ServerClient client(TrackUrl(), &run.stop);
    // Any failure, including an abort by the stop flag, maps to detail 1, and Send stays silent
    // once the flag is set.
    if (client.Post(report, false) != kExchangeOk) {
        Send(run, SP_CONNECT_ERROR, 1);
        return;
    }
    // An empty answer is detail 4; answers without a root or a result element are details 5 and 6
    // below.
    if (!ServerClient::HasAnswer(client.Answer())) {
        Send(run, SP_FAILED, 4);
        return;
    }
    if (StopRequested(&run.stop)) return;

    RunResults results;
    // On Applied, the server's releases have been recorded in the run's store and, in debug mode,
    // the answer has been saved beside the report copy.
    switch (ApplyTrackingResult(client.Answer(), debug, debugDir, *run.store, results)) {
        case TrackingOutcome::NoRoot:
            Send(run, SP_FAILED, 5);
            return;
        case TrackingOutcome::NoResult:
            Send(run, SP_FAILED, 6);
            return;
        case TrackingOutcome::Applied:
            break;
    }

    if (StopRequested(&run.stop)) return;
    // The results reach the host before the page opens and before SP_COMPLETED.
    if (run.host.applyResults) run.host.applyResults(results);
    if (!run.quietRun && !StopRequested(&run.stop) && run.host.openResultsPage) {
        run.host.openResultsPage(results.ResultUrl.Str());
    }
    if (!Send(run, SP_COMPLETED)) return;
    // The comparison is on text, so counts like "00" or " 0" keep the program open; the close
    // request comes only after SP_COMPLETED was delivered.
    if (run.settings->CloseNoFound != 0 && NothingFound(results) && run.host.requestClose &&
        !StopRequested(&run.stop)) {
        run.host.requestClose();
    }
}

void StartScanWorker(std::shared_ptr<ScanRun> run) {
    // The lambda owns the moved shared_ptr and is mutable so it can hand it on; detaching means
    // nobody joins, and the run lives until ScanWorker returns.
    std::thread([run = std::move(run)]() mutable { ScanWorker(std::move(run)); }).detach();
}

}  // namespace updrift
