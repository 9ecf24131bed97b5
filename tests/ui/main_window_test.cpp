// The main window on its own: what each progress code shows, the completion texts, the
// commands, minimising to the tray and restoring, the keys it swallows, and its skinned shape.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/updrift_app.h"
#include "tracking/progress.h"
#include "ui/main/dialog_units.h"
#include "ui/main/face_button.h"
#include "ui/main/flat_button.h"
#include "ui/main/resources.h"
#include "ui/main/run_controller.h"
#include "ui/main/updrift_dlg.h"
#include "ui_fixture.h"

using namespace updrift;
using namespace updrift::test;

namespace {

}  // namespace

// Each test builds its own WindowWorld, app and Window. A slot ending in _data supplies the rows
// that QtTest feeds, through QFETCH, to the slot of the same name.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void normalStartBeginsARunAtOnce();
    void progressCodesShowTheirStage_data();
    void progressCodesShowTheirStage();
    void unknownCodesChangeNothing_data();
    void unknownCodesChangeNothing();
    void completionTexts_data();
    void completionTexts();
    void stopNowIsIdleAtOnce();
    void settingsDuringARunAbortsItFirst();
    void customizeResultsLeavesTheRunGoing();
    void dialogsDoNotOpenTwice();
    void commandsOpenTheSettingsAndResultsDialogs();
    void errorsDropTheRunButKeepResultsReady();
    void escapeAndEnterDoNothing();
    void minimiseHidesAndRestoreComesBack();
    void backgroundStartStaysHiddenAndRestoresCentred();
    void updatePendingStartsNoRunAndIgnoresSecondStarts();
    void closeButtonEndsTheDialog();
    void skinnedWindowShape();
    void buttonsTurnRedUnderThePointer();
    void faceButtonsShowTheirState();
    void draggingTheSurfaceMovesTheWindow();
    void viewResultsOpensHomeUntilAResultExists();
};

// Creating the window starts a run with no click: the status, Stop Now and a moving animation
// strip appear, and the log records an entry added with the versioned tip.
void MainWindowTest::normalStartBeginsARunAtOnce() {
    WindowWorld world;
    CUpdriftApp app;
    Window w(app);
    w.dialog.show();
    QCOMPARE(w.dialog.StatusText(), QStringLiteral("Synchronizing settings..."));
    QVERIFY(w.dialog.StopNowVisible());
    QVERIFY(!w.dialog.ScanNowVisible());
    QVERIFY(w.dialog.Runs().Running());
    QVERIFY(w.dialog.AnimationRunning());
    const int first = w.dialog.AnimationFrame();
    QTRY_VERIFY(w.dialog.AnimationFrame() != first);  // the strip moves
    QVERIFY(w.log->added);
    QCOMPARE(w.log->tip, QStringLiteral("Updrift v1.1.0"));
    QCOMPARE(w.dialog.windowTitle(), QStringLiteral("Updrift v1.1.0"));
    // Shown centred on the screen.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // Centring uses the 468 x 138 window size; on a 1920 x 1080 screen this gives (726, 471).
    QCOMPARE(w.dialog.pos(), QPoint((screen.width() - 468) / 2, (screen.height() - 138) / 2));
}

// Each known progress code maps to one status text and says whether the run is still going. The
// codes that end a run bring back Scan Now and stop the animation.
void MainWindowTest::progressCodesShowTheirStage_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("running");
    QTest::newRow("ready") << int(SP_READY) << "Ready..." << false;
    QTest::newRow("sync begin") << int(SP_SYNC_BEGIN) << "Synchronizing settings..." << true;
    QTest::newRow("sync done") << int(SP_SYNC_DONE) << "Synchronization completed" << true;
    QTest::newRow("scan begin") << int(SP_SCAN_BEGIN) << "Scanning computer..." << true;
    QTest::newRow("sending") << int(SP_SENDING) << "Sending data for analysis..." << true;
    QTest::newRow("completed") << int(SP_COMPLETED) << "Track completed" << false;
    QTest::newRow("aborted") << int(SP_ABORTED) << "Scan aborted" << false;
    QTest::newRow("connect error")
        << int(SP_CONNECT_ERROR) << "Error: could not connect to server" << false;
    QTest::newRow("failed") << int(SP_FAILED) << "Error: failed to update the apps" << false;
}

void MainWindowTest::progressCodesShowTheirStage() {
    QFETCH(int, code);
    QFETCH(QString, status);
    QFETCH(bool, running);
    WindowWorld world;
    CUpdriftApp app;
    Window w(app);
    // From each of the two run states, the code lands in its own.
    for (bool startRunning : {true, false}) {
        if (!startRunning)
            w.dialog.OnStopNow();
        QCOMPARE(w.dialog.AnimationRunning(), startRunning);
        w.dialog.OnScanProgress(code);
        QCOMPARE(w.dialog.StatusText(), status);
        QCOMPARE(w.dialog.StopNowVisible(), running);
        QCOMPARE(w.dialog.ScanNowVisible(), !running);
        QCOMPARE(w.dialog.AnimationRunning(), running);
        if (!startRunning)
            break;
        w.dialog.OnScanNow();
    }
}

void MainWindowTest::unknownCodesChangeNothing_data() {
    QTest::addColumn<int>("code");
    // Values outside the known progress codes, from zero up to a large one.
    for (int code : {0, 5, 9, 11, 19, 22, 2024})
        QTest::newRow(qPrintable(QString::number(code))) << code;
}

void MainWindowTest::unknownCodesChangeNothing() {
    QFETCH(int, code);
    WindowWorld world;
    CUpdriftApp app;
    Window w(app);
    // After SP_SCAN_BEGIN, an unknown code must leave the status, buttons, animation, run,
    // ResultsReady and tip as they were.
    w.dialog.OnScanProgress(SP_SCAN_BEGIN);
    const int results = app.ResultsReady;
    w.dialog.OnScanProgress(code);
    QCOMPARE(w.dialog.StatusText(), QStringLiteral("Scanning computer..."));
    QVERIFY(w.dialog.StopNowVisible());
    QVERIFY(w.dialog.AnimationRunning());
    QVERIFY(w.dialog.Runs().Running());
    QCOMPARE(app.ResultsReady, results);
    QCOMPARE(w.log->tip, QStringLiteral("Updrift v1.1.0"));
}

void MainWindowTest::completionTexts_data() {
    QTest::addColumn<QString>("fresh");
    QTest::addColumn<QString>("beta");
    QTest::addColumn<int>("hideBeta");
    QTest::addColumn<QString>("text");
    // The counts are compared as text, so "00" is not "0" and counts as updates. Two "0" counts
    // give the congratulation whatever HideBeta is. HideBeta 1 drops the beta line in the "3 0"
    // row but not in the "0 2" row, and HideBeta 2 acts like 0.
    const QString congratulations = "Congratulations!\r\nYour computer is up to date!";
    QTest::newRow("0 0 shown") << "0"
                               << "0" << 0 << congratulations;
    QTest::newRow("0 0 hidden") << "0"
                                << "0" << 1 << congratulations;
    QTest::newRow("3 0 hide beta") << "3"
                                   << "0" << 1 << "You have 3 new updates!";
    QTest::newRow("3 0 show beta") << "3"
                                   << "0" << 0 << "You have 3 new updates!\r\nand 0 beta updates.";
    QTest::newRow("0 2 hide beta") << "0"
                                   << "2" << 1 << "You have 0 new updates!\r\nand 2 beta updates.";
    QTest::newRow("00 is not zero")
        << "00"
        << "0" << 0 << "You have 00 new updates!\r\nand 0 beta updates.";
    QTest::newRow("hide beta 2 counts as no")
        << "3"
        << "0" << 2 << "You have 3 new updates!\r\nand 0 beta updates.";
}

void MainWindowTest::completionTexts() {
    QFETCH(QString, fresh);
    QFETCH(QString, beta);
    QFETCH(int, hideBeta);
    QFETCH(QString, text);
    WindowWorld world;
    CUpdriftApp app;
    // SP_COMPLETED puts the text in the tip and in one balloon titled Updrift, shown for 60000 ms
    // (one minute), and marks the results ready.
    app.CurrentSettings->NewUpdates = fresh.toStdU16String();
    app.CurrentSettings->BetaUpdates = beta.toStdU16String();
    app.CurrentSettings->HideBeta = hideBeta;
    Window w(app);
    w.dialog.OnScanProgress(SP_COMPLETED);
    QCOMPARE(w.dialog.StatusText(), QStringLiteral("Track completed"));
    QCOMPARE(w.log->tip, text);
    QCOMPARE(w.log->balloonTexts, QStringList{text});
    QCOMPARE(w.log->balloonTitles, QStringList{"Updrift"});
    QCOMPARE(w.log->balloonMs, 60000);
    QCOMPARE(app.ResultsReady, 1);
    QVERIFY(!w.dialog.Runs().Running());
    // The next run puts the title back in the tip and asks for no balloon.
    w.dialog.OnScanNow();
    QCOMPARE(w.log->tip, QStringLiteral("Updrift v1.1.0"));
    QCOMPARE(w.log->balloonTexts.size(), 1);
    QCOMPARE(app.ResultsReady, 0);
}

// Stop Now acts synchronously: right after the click the dialog is idle, no inventory is kept,
// results are not ready and no balloon was shown.
void MainWindowTest::stopNowIsIdleAtOnce() {
    WindowWorld world;
    CUpdriftApp app;
    Window w(app);
    w.dialog.OnScanProgress(SP_SCAN_BEGIN);
    QVERIFY(w.dialog.Runs().Running());
    // The stop control is a QAbstractButton, so a real click reaches its handler.
    QTest::mouseClick(static_cast<QAbstractButton*>(w.dialog.Control(IDC_BTN_STOP)),
                      Qt::LeftButton);
    QCOMPARE(w.dialog.StatusText(), QStringLiteral("Scan aborted"));
    QVERIFY(w.dialog.ScanNowVisible());
    QVERIFY(!w.dialog.StopNowVisible());
    QVERIFY(!w.dialog.AnimationRunning());
    QVERIFY(!w.dialog.Runs().Running());
    QCOMPARE(app.ResultsReady, 0);
    QVERIFY(!app.Inventory);
    QVERIFY(w.log->balloonTexts.isEmpty());
}

void MainWindowTest::settingsDuringARunAbortsItFirst() {
    WindowWorld world;
    CUpdriftApp app;
    Window w(app);
    QVERIFY(w.dialog.Runs().Running());
    QString statusWhileOpen;
    bool runningWhileOpen = true;
    bool flagWhileOpen = false;
    // runSettingsDialog stands in for the modal settings dialog, so the hook sees the state while
    // it would be open: the run is already aborted and SettingsOpen is set, and the flag is
    // cleared on return.
    w.dialog.runSettingsDialog = [&] {
        statusWhileOpen = w.dialog.StatusText();
        runningWhileOpen = w.dialog.Runs().Running();
        flagWhileOpen = w.dialog.SettingsOpen();
    };
    w.dialog.OnCommand(IDC_BTN_SETTINGS);
    QCOMPARE(statusWhileOpen, QStringLiteral("Scan aborted"));
    QVERIFY(!runningWhileOpen);
    QVERIFY(flagWhileOpen);
    QVERIFY(!w.dialog.SettingsOpen());
    // Without a run the status stays as it is.
    w.dialog.OnScanProgress(SP_READY);
    w.dialog.OnCommand(ID_TRAY_SETTINGS);
    QCOMPARE(statusWhileOpen, QStringLiteral("Ready..."));
}

void MainWindowTest::customizeResultsLeavesTheRunGoing() {
    WindowWorld world;
    CUpdriftApp app;
    Window w(app);
    bool runningWhileOpen = false;
    // Customize opens the results dialog while the run goes on, and the status stays at the
    // synchronizing stage.
    w.dialog.runResultsDialog = [&] {
        runningWhileOpen = w.dialog.Runs().Running() && w.dialog.ResultsOpen();
    };
    w.dialog.OnCommand(ID_TRAY_CUSTOMIZE);
    QVERIFY(runningWhileOpen);
    QVERIFY(w.dialog.Runs().Running());
    QCOMPARE(w.dialog.StatusText(), QStringLiteral("Synchronizing settings..."));
    QVERIFY(!w.dialog.ResultsOpen());
}

void MainWindowTest::dialogsDoNotOpenTwice() {
    WindowWorld world;
    CUpdriftApp app;
    Window w(app);
    int settingsOpened = 0, resultsOpened = 0;
    // Requests made while a dialog is open: another settings request is ignored, a results request
    // opens the results dialog once, and a results request from inside that dialog is ignored
    // again.
    w.dialog.runSettingsDialog = [&] {
        ++settingsOpened;
        w.dialog.OnSettings();  // a second request while it is open
        w.dialog.OnCustomizeResults();
    };
    w.dialog.runResultsDialog = [&] {
        ++resultsOpened;
        w.dialog.OnCustomizeResults();
    };
    w.dialog.OnSettings();
    QCOMPARE(settingsOpened, 1);
    QCOMPARE(resultsOpened, 1);
}

void MainWindowTest::commandsOpenTheSettingsAndResultsDialogs() {
    WindowWorld world;
    CUpdriftApp app;
    Window w(app);
    struct Case {
        int command;
        const char* dialogClass;
    };
    for (const Case& c : {Case{IDC_BTN_SETTINGS, "updrift::CSettingsDlg"},
                          Case{ID_TRAY_SETTINGS, "updrift::CSettingsDlg"},
                          Case{ID_TRAY_CUSTOMIZE, "updrift::CResultsDlg"}}) {
        QString seen;
        // OnCommand blocks in the real modal dialog's event loop, where this 50 ms timer fires,
        // notes the active modal widget's class and closes it. If no modal dialog is up by then,
        // seen stays empty and the comparison fails.
        QTimer::singleShot(50, &w.dialog, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            seen = modal->metaObject()->className();
            modal->close();
        });
        w.dialog.OnCommand(c.command);  // returns when the modal dialog has closed
        QCOMPARE(seen, QString::fromLatin1(c.dialogClass));
        QVERIFY(!w.dialog.SettingsOpen());
        QVERIFY(!w.dialog.ResultsOpen());
    }
}

void MainWindowTest::errorsDropTheRunButKeepResultsReady() {
    WindowWorld world;
    CUpdriftApp app;
    Window w(app);
    // For both error codes the run and the inventory are dropped, but ResultsReady keeps its
    // earlier 1. The tip goes back to the title and no balloon is shown.
    for (int code : {int(SP_CONNECT_ERROR), int(SP_FAILED)}) {
        w.dialog.OnScanNow();
        app.ResultsReady = 1;  // as a completed run would leave it before the next error
        w.dialog.OnScanProgress(code);
        QVERIFY(!w.dialog.Runs().Running());
        QVERIFY(!app.Inventory);
        QCOMPARE(app.ResultsReady, 1);
        QCOMPARE(w.log->tip, QStringLiteral("Updrift v1.1.0"));
        QVERIFY(w.log->balloonTexts.isEmpty());
    }
}

// QDialog normally rejects on Escape and presses the default button on Return or Enter. Here
// neither the dialog nor the focused Stop Now button reacts, so finished is never emitted and the
// run goes on.
void MainWindowTest::escapeAndEnterDoNothing() {
    WindowWorld world;
    CUpdriftApp app;
    Window w(app);
    w.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.dialog));
    QSignalSpy finished(&w.dialog, &QDialog::finished);
    auto* scan = w.dialog.Control(IDC_BTN_STOP);
    scan->setFocus();
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&w.dialog, key);
        QTest::keyClick(scan, key);
    }
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 0);
    QVERIFY(w.dialog.isVisible());
    QVERIFY(w.dialog.Runs().Running());  // Stop Now was not pressed
}

void MainWindowTest::minimiseHidesAndRestoreComesBack() {
    WindowWorld world;
    CUpdriftApp app;
    Window w(app);
    w.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.dialog));
    w.dialog.move(100, 80);
    // Minimise hides the window instead of minimising it; the restore command brings it back, not
    // minimised, at the spot it left.
    QTest::mouseClick(static_cast<QAbstractButton*>(w.dialog.Control(IDC_BTN_MIN)), Qt::LeftButton);
    QTRY_VERIFY(!w.dialog.isVisible());
    w.dialog.OnCommand(ID_TRAY_RESTORE);
    QVERIFY(w.dialog.isVisible());
    QVERIFY(!(w.dialog.windowState() & Qt::WindowMinimized));
    QCOMPARE(w.dialog.pos(), QPoint(100, 80));
    // A click on the tray icon restores as well.
    w.dialog.OnCommand(IDC_BTN_MIN);
    QTRY_VERIFY(!w.dialog.isVisible());
    // A left button press on the tray icon restores the window just as the menu command does.
    w.tray->Fire(TrayEvent::LeftButtonDown);
    QVERIFY(w.dialog.isVisible());
    QCOMPARE(w.dialog.pos(), QPoint(100, 80));
}

void MainWindowTest::backgroundStartStaysHiddenAndRestoresCentred() {
    WindowWorld world;
    CUpdriftApp app;
    app.StartHidden = app.QuietRun = 1;
    Window w(app);
    // A background start keeps the window off screen at (-1024, -1024), and it is still hidden
    // after the start-up timer, while the run starts and QuietRun stays 1.
    QCOMPARE(w.dialog.pos(), QPoint(-1024, -1024));
    QVERIFY(w.dialog.Runs().Running());  // the run begins all the same
    QTest::qWait(20);                    // past the start-up timer
    QVERIFY(!w.dialog.isVisible());
    QCOMPARE(app.QuietRun, 1);
    // The first restore centres the window on the screen.
    w.dialog.RestoreFromTray();
    QVERIFY(w.dialog.isVisible());
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    QCOMPARE(w.dialog.pos(), QPoint((screen.width() - 468) / 2, (screen.height() - 138) / 2));
    // A scan the user asks for is no longer quiet.
    w.dialog.OnCommand(ID_TRAY_SCAN);
    QCOMPARE(app.QuietRun, 0);
}

void MainWindowTest::updatePendingStartsNoRunAndIgnoresSecondStarts() {
    WindowWorld world;
    CUpdriftApp app;
    app.StartHidden = app.QuietRun = 1;
    app.UpdatePending = 1;
    Window w(app);
    // With an update pending no run starts. A second instance's restore request returns 1 without
    // showing the window, a tray click shows nothing, and no report reaches the server within 50
    // ms.
    QCOMPARE(w.dialog.StatusText(), QStringLiteral("Ready..."));
    QVERIFY(w.dialog.ScanNowVisible());
    QVERIFY(!w.dialog.Runs().Running());
    QCOMPARE(w.dialog.OnRestoreInstance(), 1);
    QVERIFY(!w.dialog.isVisible());
    w.tray->Fire(TrayEvent::LeftButtonDown);
    QVERIFY(!w.dialog.isVisible());
    QTest::qWait(50);
    QCOMPARE(world.Server().Reports(), 0);
}

void MainWindowTest::closeButtonEndsTheDialog() {
    WindowWorld world;
    CUpdriftApp app;
    // A fresh Window is built for each command, all sharing one app; both the close button and the
    // tray exit finish the dialog once with Rejected.
    for (int command : {IDC_BTN_CLOSE, ID_TRAY_EXIT}) {
        Window w(app);
        w.dialog.show();
        QSignalSpy finished(&w.dialog, &QDialog::finished);
        w.dialog.OnCommand(command);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    }
}

void MainWindowTest::skinnedWindowShape() {
    WindowWorld world;
    CUpdriftApp app;
    Window w(app);
    // The window is frameless at a fixed 468 x 138 pixels and is shaped by a mask with rounded
    // corners.
    QCOMPARE(w.dialog.size(), QSize(468, 138));
    QVERIFY(w.dialog.windowFlags() & Qt::FramelessWindowHint);
    // Rounded corners: the corner pixel is outside the window, its neighbours inside.
    const QRegion mask = w.dialog.mask();
    QVERIFY(!mask.contains(QPoint(0, 0)));
    QVERIFY(!mask.contains(QPoint(467, 137)));
    QVERIFY(mask.contains(QPoint(2, 2)));
    QVERIFY(mask.contains(QPoint(234, 0)));
    QVERIFY(mask.contains(QPoint(465, 135)));

    // Dialog units map 313 x 86 onto 468 x 138.
    QCOMPARE(DuToPxX(313), 468);
    QCOMPARE(DuToPxY(86), 138);
    struct Place {
        int id;
        QRect rect;
    };
    // Scan Now and Stop Now share one place, since only one of them is visible at a time. The
    // logo, minimise and close buttons are placed in pixels, not dialog units.
    const Place places[] = {
        {IDC_BTN_SCAN, DuRect(116, 64, 48, 18)},     {IDC_BTN_STOP, DuRect(116, 64, 48, 18)},
        {IDC_BTN_SETTINGS, DuRect(171, 64, 50, 18)}, {IDC_BTN_RESULTS, DuRect(227, 64, 65, 18)},
        {IDC_BTN_LOGO, QRect(4, 4, 130, 130)},       {IDC_BTN_MIN, QRect(425, 7, 15, 14)},
        {IDC_BTN_CLOSE, QRect(445, 7, 15, 14)},
    };
    for (const Place& place : places) {
        QCOMPARE(w.dialog.Control(place.id)->geometry(), place.rect);
    }
    QCOMPARE(w.dialog.Control(IDC_STATUS)->pos(), QPoint(182, 51));
    QCOMPARE(w.dialog.Control(IDC_STATUS)->palette().color(QPalette::WindowText),
             QColor(128, 128, 128));

    // The skin shows through: face colour inside, frame colour at the edge.
    const QImage shot = w.dialog.grab().toImage();
    // Pixel (300, 90) lies on the face and (200, 0) on the top frame.
    QCOMPARE(QColor(shot.pixel(300, 90)), QColor(247, 247, 247));
    QCOMPARE(QColor(shot.pixel(200, 0)), QColor(181, 181, 181));
}

void MainWindowTest::buttonsTurnRedUnderThePointer() {
    WindowWorld world;
    CUpdriftApp app;
    Window w(app);
    w.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.dialog));
    // For each flat button the caption turns red on pointer enter or while pressed, and black
    // again on leave. Every one shares a 32 x 32 hand cursor with its hot spot at (11, 2).
    for (int id : {IDC_BTN_SETTINGS, IDC_BTN_RESULTS, IDC_BTN_STOP}) {
        auto* button = static_cast<FlatButton*>(w.dialog.Control(id));
        QCOMPARE(button->CaptionColor(), QColor(0, 0, 0));
        // Enter and leave events are sent directly, so no real pointer movement is needed.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(button, &enter);
        QCOMPARE(button->CaptionColor(), QColor(255, 0, 0));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        QCOMPARE(button->CaptionColor(), QColor(0, 0, 0));
        button->setDown(true);
        QCOMPARE(button->CaptionColor(), QColor(255, 0, 0));
        button->setDown(false);
        // The hand cursor over every flat button.
        QCOMPARE(button->cursor().pixmap().size(), QSize(32, 32));
        QCOMPARE(button->cursor().hotSpot(), QPoint(11, 2));
    }
    auto* settings = static_cast<FlatButton*>(w.dialog.Control(IDC_BTN_SETTINGS));
    QCOMPARE(settings->text(), QStringLiteral("Settings"));
    QCOMPARE(static_cast<FlatButton*>(w.dialog.Control(IDC_BTN_SCAN))->text(),
             QStringLiteral("Scan Now"));
    QCOMPARE(static_cast<FlatButton*>(w.dialog.Control(IDC_BTN_STOP))->text(),
             QStringLiteral("Stop Now"));
    QCOMPARE(static_cast<FlatButton*>(w.dialog.Control(IDC_BTN_RESULTS))->text(),
             QStringLiteral("View Results"));
}

void MainWindowTest::faceButtonsShowTheirState() {
    struct Case {
        int id;
        int normal, pressed, focused, disabled;
    };
    // Each face button shows one face id per state, taken from the table: normal, focused, pressed
    // and disabled.
    const Case cases[] = {{IDC_BTN_MIN, 142, 148, 149, 147}, {IDC_BTN_CLOSE, 146, 144, 145, 143}};
    WindowWorld world;
    CUpdriftApp app;
    Window w(app);
    w.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.dialog));
    // Focus reaches the button only in an active window and arrives through events, hence
    // activateWindow and QTRY_COMPARE.
    w.dialog.activateWindow();
    for (const Case& c : cases) {
        auto* button = static_cast<FaceButton*>(w.dialog.Control(c.id));
        // Focus is cleared first, so the normal face is checked from a known state.
        button->clearFocus();
        QCOMPARE(button->CurrentFace(), c.normal);
        button->setFocus();
        QTRY_COMPARE(button->CurrentFace(), c.focused);
        button->setDown(true);
        QCOMPARE(button->CurrentFace(), c.pressed);
        button->setDown(false);
        button->setEnabled(false);
        QCOMPARE(button->CurrentFace(), c.disabled);
        button->setEnabled(true);
    }
}

void MainWindowTest::draggingTheSurfaceMovesTheWindow() {
    WindowWorld world;
    CUpdriftApp app;
    Window w(app);
    w.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.dialog));
    w.dialog.move(50, 60);
    // A left press on bare skin followed by a move of (40, 25) drags the window from (50, 60) to
    // (90, 85).
    const QPoint grip(300, 30);  // on the skin, outside every control
    QTest::mousePress(&w.dialog, Qt::LeftButton, {}, grip);
    // The move event is built by hand with the left button held and carries both positions; the
    // global one comes from mapToGlobal.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(40, 25)),
                     QPointF(w.dialog.mapToGlobal(grip) + QPoint(40, 25)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&w.dialog, &move);
    QTest::mouseRelease(&w.dialog, Qt::LeftButton, {}, grip + QPoint(40, 25));
    QCOMPARE(w.dialog.pos(), QPoint(90, 85));
}

void MainWindowTest::viewResultsOpensHomeUntilAResultExists() {
    WindowWorld world;
    CUpdriftApp app;
    Window w(app);
    // View Results opens the server's home address while ResultUrl is empty, and the stored result
    // address once it is set; the logo opens home even then.
    const QString home = QString::fromStdString(world.Server().BaseUrl());
    w.dialog.OnCommand(IDC_BTN_RESULTS);
    QTRY_COMPARE(world.Opened(), QStringList{home});
    app.CurrentSettings->ResultUrl = u"http://127.0.0.1/results?id=7";
    w.dialog.OnCommand(ID_TRAY_VIEW_RESULTS);
    QTRY_COMPARE(world.Opened().size(), 2);
    QCOMPARE(world.Opened().at(1), QStringLiteral("http://127.0.0.1/results?id=7"));
    w.dialog.OnCommand(IDC_BTN_LOGO);
    QTRY_COMPARE(world.Opened().size(), 3);
    QCOMPARE(world.Opened().at(2), home);
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
