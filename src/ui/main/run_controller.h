// Owns the tracking run for the window: starts and stops runs, turns the worker's reports into
// signals on the UI thread, and applies what a run must change (result fields, results page,
// close request) only while that run is the current one.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

#include "tracking/run_results.h"

namespace updrift {

struct CUpdriftApp;
struct ScanRun;

class RunController : public QObject {
    Q_OBJECT
public:
    explicit RunController(CUpdriftApp& app, QObject* parent = nullptr);
    ~RunController() override;

    // Stops any earlier run, frees the last inventory and store, and starts a new run.
    void Start();
    // Sets the stop flag and forgets the run: idle at once; frees the inventory and store.
    void Stop();
    // Forgets a run that has completed, keeping its store and inventory for the results dialog.
    void Release();
    bool Running() const { return static_cast<bool>(current_); }

    // True when every run started in this process has let go of its objects, stopped ones
    // included: their workers have ended. For orderly shut-downs and tests.
    static bool AllRunsEnded();

signals:
    // A progress code of the current run (never of a stopped one).
    void progress(int code, long detail);
    // The current run asks to close the program (nothing found and CloseNoFound set).
    void closeRequested();

private:
    void OnProgress(std::uint64_t runId, int code, long detail);
    void OnResults(std::uint64_t runId, const RunResults& results);
    void OnOpenPage(std::uint64_t runId, const QString& url);
    void OnCloseRequest(std::uint64_t runId);
    void ForgetRun();
    void FreeRunData();

    CUpdriftApp& app_;
    std::shared_ptr<ScanRun> current_;
    std::uint64_t next_run_id_ = 1;
};

}  // namespace updrift
