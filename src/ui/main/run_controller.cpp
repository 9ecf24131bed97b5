#include "ui/main/run_controller.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <vector>

#include "app/updrift_app.h"
#include "detection/program_store.h"
#include "tracking/progress.h"
#include "tracking/results_page.h"
#include "tracking/scan_run.h"

namespace updrift {

namespace {

// Runs `call` on the controller's thread and waits for it, like a sent window message. When the
// controller is gone the call is dropped: its run can no longer matter to anyone.
template <typename Call>
void SendToUi(const QPointer<RunController>& target, Call call) {
    if (!target)
        return;
    QMetaObject::invokeMethod(target.data(), std::move(call), Qt::BlockingQueuedConnection);
}

// Every run started, to learn when their workers are gone. UI thread only.
std::vector<std::weak_ptr<ScanRun>>& StartedRuns() {
    static std::vector<std::weak_ptr<ScanRun>> runs;
    return runs;
}

}  // namespace

bool RunController::AllRunsEnded() {
    auto& runs = StartedRuns();
    std::erase_if(runs, [](const std::weak_ptr<ScanRun>& run) { return run.expired(); });
    return runs.empty();
}

RunController::RunController(CUpdriftApp& app, QObject* parent) : QObject(parent), app_(app) {}

RunController::~RunController() {
    ForgetRun();
}

void RunController::Start() {
    ForgetRun();
    FreeRunData();

    const std::uint64_t id = next_run_id_++;
    QPointer<RunController> self(this);
    RunHost host;
    host.progress = [self, id](int code, long detail) {
        SendToUi(self, [self, id, code, detail] {
            if (self)
                self->OnProgress(id, code, detail);
        });
    };
    host.applyResults = [self, id](const RunResults& results) {
        SendToUi(self, [self, id, &results] {
            if (self)
                self->OnResults(id, results);
        });
    };
    host.openResultsPage = [self, id](const std::u16string& url) {
        const QString address = QString::fromStdU16String(url);
        SendToUi(self, [self, id, address] {
            if (self)
                self->OnOpenPage(id, address);
        });
    };
    host.requestClose = [self, id] {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, id] {
                if (self)
                    self->OnCloseRequest(id);
            },
            Qt::QueuedConnection);
    };
    current_ = MakeScanRun(id, *app_.CurrentSettings, app_.AppDir.Str(), app_.QuietRun != 0,
                           std::move(host));
    app_.ProgramStore = current_->store;
    StartedRuns().push_back(current_);
    StartScanWorker(current_);
}

void RunController::Stop() {
    ForgetRun();
    FreeRunData();
}

void RunController::Release() {
    ForgetRun();
}

void RunController::ForgetRun() {
    if (current_)
        current_->stop.store(true);
    current_.reset();
}

void RunController::FreeRunData() {
    // The stopped worker may still hold its own references; these are only ours.
    app_.Inventory.reset();
    app_.ProgramStore = std::make_shared<ProgramStore>();
}

void RunController::OnProgress(std::uint64_t runId, int code, long detail) {
    if (!current_ || current_->id != runId)
        return;  // a stopped run's late report
    if (code == SP_COMPLETED) {
        // The run is over; the window keeps its store and inventory for the results dialog.
        app_.Inventory = current_->inventory;
        app_.ProgramStore = current_->store;
        current_.reset();
    } else if (code == SP_CONNECT_ERROR || code == SP_FAILED) {
        current_.reset();
        FreeRunData();
    }
    emit progress(code, detail);
}

void RunController::OnResults(std::uint64_t runId, const RunResults& results) {
    if (!current_ || current_->id != runId)
        return;
    app_.CurrentSettings->ResultUrl = results.ResultUrl;
    app_.CurrentSettings->NewUpdates = results.NewUpdates;
    app_.CurrentSettings->BetaUpdates = results.BetaUpdates;
}

void RunController::OnOpenPage(std::uint64_t runId, const QString& url) {
    if (!current_ || current_->id != runId)
        return;
    OpenResultsPage(url.toStdU16String(), *app_.CurrentSettings);
}

void RunController::OnCloseRequest(std::uint64_t runId) {
    // The run has completed by now (SP_COMPLETED came first), so it is no longer current; it
    // still counts when no newer run has started since.
    if (current_ || runId + 1 != next_run_id_)
        return;
    emit closeRequested();
}

}  // namespace updrift
