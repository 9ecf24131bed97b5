// Whole tracking runs seen from the main window, against a loopback tracking server: a run that
// completes, runs stopped by the user while the server holds them, a background run that ends
// the program when nothing was found, and a server that cannot be reached.
#include <QSignalSpy>
#include <QTest>

#include "app/updrift_app.h"
#include "support/loopback_server.h"
#include "ui/main/resources.h"
#include "ui/main/run_controller.h"
#include "ui/main/updrift_dlg.h"
#include "ui_fixture.h"

using namespace updrift;
using namespace updrift::test;

namespace {

// Upper bound in milliseconds for a whole run against the loopback server to reach the awaited
// status; each QTRY wait below polls until then and fails after it.
constexpr int kRunTimeoutMs = 20000;

// Builds canned answers whose track result carries a results page address and the two counts, put
// into the attributes as given, so Answer("3", "1") yields new_updates="3" beta_updates="1";
// unlike WindowWorld's default HeldRun, stallRulesMs is not set here.
CannedAnswers Answer(const char* fresh, const char* beta) {
    CannedAnswers answers;
    answers.result =
        std::string("<answer><result url=\"http://127.0.0.1/results/42\" new_updates=\"") + fresh +
        "\" beta_updates=\"" + beta + "\"/></answer>";
    return answers;
}

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    // Show events seen on every object this filter is installed on, counted from installation.
    int shows = 0;
    // Returns false for every event so the watched widget still handles it; the filter only
    // counts.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

}  // namespace

// Each slot builds its WindowWorld before the app and window, so the world is destroyed last and
// its destructor can release the server and wait for stopped runs to end.
class TrackingRunTest : public QObject {
    Q_OBJECT
private slots:
    void normalStartRunsToCompletion();
    void stopNowWhileTheAnswerIsHeld();
    void settingsDuringARunAbortsItFirst();
    void backgroundRunEndsTheProgramWhenNothingWasFound();
    void backgroundRunWithFindsKeepsTheProgram();
    void unreachableServer();
};

void TrackingRunTest::normalStartRunsToCompletion() {
    // Three new and one beta find feed the completion text checked below, "You have 3 new
    // updates!\r\nand 1 beta updates.".
    WindowWorld world(Answer("3", "1"));
    CUpdriftApp app;
    Window w(app);
    w.dialog.show();
    // Checked at once after show, with no wait: the first run is already in its first stage.
    QCOMPARE(w.dialog.StatusText(), QStringLiteral("Synchronizing settings..."));
    QVERIFY(w.dialog.StopNowVisible());
    QVERIFY(w.dialog.AnimationRunning());

    QTRY_COMPARE_WITH_TIMEOUT(w.dialog.StatusText(), QStringLiteral("Track completed"),
                              kRunTimeoutMs);
    const QString completion = "You have 3 new updates!\r\nand 1 beta updates.";
    // The tip and the single balloon carry the same completion text.
    QCOMPARE(w.log->tip, completion);
    QCOMPARE(w.log->balloonTexts, QStringList{completion});
    QVERIFY(w.dialog.ScanNowVisible());
    QVERIFY(!w.dialog.AnimationRunning());
    QVERIFY(!w.dialog.Runs().Running());
    // One completed run counts one ready result, and the result address is taken from the answer's
    // url attribute.
    QCOMPARE(app.ResultsReady, 1);
    QCOMPARE(QString::fromStdU16String(app.CurrentSettings->ResultUrl.Str()),
             QStringLiteral("http://127.0.0.1/results/42"));
    QVERIFY(app.Inventory);  // kept for the results dialog
    // Exactly one report reached the server for this run.
    QCOMPARE(world.Server().Reports(), 1);
    // Not a quiet run: the results page opened.
    QTRY_COMPARE(world.Opened(), QStringList{"http://127.0.0.1/results/42"});
}

void TrackingRunTest::stopNowWhileTheAnswerIsHeld() {
    CannedAnswers answers = Answer("3", "0");
    // Holds the track answer for 600000 ms, far beyond any wait here, so the run stays in "Sending
    // data for analysis..." until Release.
    answers.stallTrackMs = 10 * 60 * 1000;
    WindowWorld world(answers);
    CUpdriftApp app;
    Window w(app);
    QTRY_COMPARE_WITH_TIMEOUT(w.dialog.StatusText(), QStringLiteral("Sending data for analysis..."),
                              kRunTimeoutMs);
    QTRY_COMPARE(world.Server().Reports(), 1);  // the report is at the server, its answer held

    // The stop button's command id is sent as a click would send it; the status changes before the
    // call returns.
    w.dialog.OnCommand(IDC_BTN_STOP);
    QCOMPARE(w.dialog.StatusText(), QStringLiteral("Scan aborted"));
    QVERIFY(w.dialog.ScanNowVisible());
    QVERIFY(!w.dialog.AnimationRunning());

    // The answer arrives after all: nothing of the stopped run reaches the window.
    world.Server().Release();
    // Gives the released answer 1.5 s to arrive; the checks after it show the window ignores it.
    QTest::qWait(1500);
    QCOMPARE(w.dialog.StatusText(), QStringLiteral("Scan aborted"));
    QVERIFY(w.log->balloonTexts.isEmpty());
    // The tip keeps the program's starting text, so no completion text was set.
    QCOMPARE(w.log->tip, QStringLiteral("Updrift v1.1.0"));
    QVERIFY(app.CurrentSettings->ResultUrl.Empty());
    QCOMPARE(app.ResultsReady, 0);
    QVERIFY(!app.Inventory);
    QCOMPARE(world.Opened(), QStringList{});
}

void TrackingRunTest::settingsDuringARunAbortsItFirst() {
    WindowWorld world;  // the rule download is held
    CUpdriftApp app;
    Window w(app);
    QString statusWhileOpen;
    // Starts true so the check below fails if the settings hook is never called.
    bool runningWhileOpen = true;
    // Replaces the settings dialog with a hook that records the window's state at the moment the
    // dialog would open.
    w.dialog.runSettingsDialog = [&] {
        statusWhileOpen = w.dialog.StatusText();
        runningWhileOpen = w.dialog.Runs().Running();
    };
    QTest::qWait(200);  // the run is waiting for its rules
    w.dialog.OnCommand(IDC_BTN_SETTINGS);
    QCOMPARE(statusWhileOpen, QStringLiteral("Scan aborted"));
    QVERIFY(!runningWhileOpen);
    // Lets the held rule download finish; after the 1 s wait, no report sent shows the aborted run
    // does not go on.
    world.Server().Release();
    QTest::qWait(1000);
    QCOMPARE(w.dialog.StatusText(), QStringLiteral("Scan aborted"));
    QCOMPARE(world.Server().Reports(), 0);
}

void TrackingRunTest::backgroundRunEndsTheProgramWhenNothingWasFound() {
    WindowWorld world(Answer("0", "0"));
    CUpdriftApp app;
    // A hidden, quiet start; with CloseNoFound set, a run with zero finds is expected to finish
    // the dialog.
    app.StartHidden = app.QuietRun = 1;
    app.CurrentSettings->CloseNoFound = 1;
    ShowCounter shows;
    auto log = std::make_shared<TrayLog>();
    // Built directly rather than through Window, with a RecordingTray sharing the log kept here.
    CUpdriftDlg dialog(app, std::make_unique<RecordingTray>(log));
    dialog.installEventFilter(&shows);
    QSignalSpy finished(&dialog, &QDialog::finished);
    // QDialog emits finished when the dialog is done, so one emission means the program ended.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kRunTimeoutMs);
    // The window was never shown, not even briefly.
    QCOMPARE(shows.shows, 0);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.StatusText(), QStringLiteral("Track completed"));
    QCOMPARE(log->balloonTexts, QStringList{"Congratulations!\r\nYour computer is up to date!"});
    // Waits 200 ms so a late page open would reach the open log before it is read.
    QTest::qWait(200);
    QCOMPARE(world.Opened(), QStringList{});  // a quiet run opens no page
}

void TrackingRunTest::backgroundRunWithFindsKeepsTheProgram() {
    WindowWorld world(Answer("2", "0"));
    CUpdriftApp app;
    app.StartHidden = app.QuietRun = 1;
    app.CurrentSettings->CloseNoFound = 1;
    // With 2 new and 0 beta finds, the balloon expected below is the single line with no beta
    // part.
    app.CurrentSettings->HideBeta = 1;
    auto log = std::make_shared<TrayLog>();
    CUpdriftDlg dialog(app, std::make_unique<RecordingTray>(log));
    QSignalSpy finished(&dialog, &QDialog::finished);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.StatusText(), QStringLiteral("Track completed"),
                              kRunTimeoutMs);
    // Waits 300 ms past completion to show finished is not emitted later either.
    QTest::qWait(300);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(log->balloonTexts, QStringList{"You have 2 new updates!"});
    QVERIFY(!dialog.isVisible());
}

void TrackingRunTest::unreachableServer() {
    WindowWorld world;
    // Points the server variable at the refusing port's address, replacing the one WindowWorld
    // set.
    RefusingPort refusing;
    world.Env().Set("UPDRIFT_SERVER_URL", refusing.BaseUrl());
    CUpdriftApp app;
    Window w(app);
    QTRY_COMPARE_WITH_TIMEOUT(w.dialog.StatusText(),
                              QStringLiteral("Error: could not connect to server"), kRunTimeoutMs);
    QVERIFY(w.dialog.ScanNowVisible());
    QVERIFY(!w.dialog.Runs().Running());
    // A failed run keeps no inventory, counts no result and shows no balloon.
    QVERIFY(!app.Inventory);
    QCOMPARE(app.ResultsReady, 0);
    QVERIFY(w.log->balloonTexts.isEmpty());
    // A new run can start at once.
    w.dialog.OnScanNow();
    // The status switches before OnScanNow returns.
    QCOMPARE(w.dialog.StatusText(), QStringLiteral("Synchronizing settings..."));
}

// Generates main, which creates the application object and runs the private slots in declaration
// order.
QTEST_MAIN(TrackingRunTest)
#include "tracking_run_test.moc"
