// The tray icon's menu and events: which items show and which are greyed in each state of the
// window, what the icon's clicks do, and that nothing reacts while a newer version is offered.
#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "app/updrift_app.h"
#include "tracking/progress.h"
#include "ui/main/resources.h"
#include "ui/main/run_controller.h"
#include "ui/main/tray_menu.h"
#include "ui/main/updrift_dlg.h"
#include "ui_fixture.h"

using namespace updrift;
using namespace updrift::test;

namespace {

// The menu as it looks when it opens: text of each shown item, "(grey)" after greyed ones.
QStringList OpenedMenu(CUpdriftDlg& dialog) {
    QMenu* menu = dialog.TrayMenu();
    emit menu->aboutToShow();
    QStringList items;
    for (QAction* action : menu->actions()) {
        if (!action->isVisible())
            continue;
        if (action->isSeparator()) {
            items << "-";
            continue;
        }
        items << action->text() + (action->isEnabled() ? "" : " (grey)");
    }
    return items;
}

QStringList Menu(const QString& view, const QString& scan) {
    return {view,
            scan,
            "-",
            "Customize results...",
            "Settings...",
            "-",
            "Visit 127.0.0.1",
            "Restore from tray",
            "Exit"};
}

}  // namespace

class TrayTest : public QObject {
    Q_OBJECT
private slots:
    void menuFollowsTheWindowState();
    void menuWhileADialogIsOpen();
    void menuCommandsReachTheWindow();
    void scanFromTheMenuShowsTheWindowAndIsNotQuiet();
    void iconEvents();
    void nothingReactsWhileAnUpdateIsOffered();
    void visitItemNamesTheVendorHost_data();
    void visitItemNamesTheVendorHost();
};

void TrayTest::menuFollowsTheWindowState() {
    WindowWorld world;
    CUpdriftApp app;
    Window w(app);
    // During the first run.
    QCOMPARE(OpenedMenu(w.dialog), Menu("View results... (grey)", "Scan for updates... (grey)"));
    // Before any run has completed.
    w.dialog.OnStopNow();
    QCOMPARE(OpenedMenu(w.dialog), Menu("View results... (grey)", "Scan for updates..."));
    // After a completed run.
    w.dialog.OnScanNow();
    w.dialog.OnScanProgress(SP_COMPLETED);
    QCOMPARE(OpenedMenu(w.dialog), Menu("View results...", "Rescan for updates..."));
    // During a run after a completed one: the run cleared the results.
    w.dialog.OnScanNow();
    QCOMPARE(OpenedMenu(w.dialog), Menu("View results... (grey)", "Scan for updates... (grey)"));
    // A completed run followed by an aborted one: back to the first form, although the page's
    // address is still known.
    w.dialog.OnScanProgress(SP_COMPLETED);
    app.CurrentSettings->ResultUrl = u"http://127.0.0.1/r";
    w.dialog.OnScanNow();
    w.dialog.OnStopNow();
    QCOMPARE(OpenedMenu(w.dialog), Menu("View results... (grey)", "Scan for updates..."));
}

void TrayTest::menuWhileADialogIsOpen() {
    WindowWorld world;
    CUpdriftApp app;
    Window w(app);
    w.dialog.OnStopNow();
    QStringList whileSettings, whileResults;
    w.dialog.runSettingsDialog = [&] { whileSettings = OpenedMenu(w.dialog); };
    w.dialog.runResultsDialog = [&] { whileResults = OpenedMenu(w.dialog); };
    w.dialog.OnCommand(ID_TRAY_SETTINGS);
    w.dialog.OnCommand(ID_TRAY_CUSTOMIZE);
    const QStringList greyScan = Menu("View results... (grey)", "Scan for updates... (grey)");
    QCOMPARE(whileSettings, greyScan);
    QCOMPARE(whileResults, greyScan);
    QCOMPARE(OpenedMenu(w.dialog), Menu("View results... (grey)", "Scan for updates..."));
}

void TrayTest::menuCommandsReachTheWindow() {
    WindowWorld world;
    CUpdriftApp app;
    Window w(app);
    bool settingsOpened = false;
    w.dialog.runSettingsDialog = [&] { settingsOpened = true; };
    emit w.dialog.TrayMenu()->aboutToShow();
    TrayMenuAction(w.dialog.TrayMenu(), ID_TRAY_SETTINGS)->trigger();
    QVERIFY(settingsOpened);
    QCOMPARE(w.dialog.StatusText(), QStringLiteral("Scan aborted"));  // the run was stopped first

    QSignalSpy finished(&w.dialog, &QDialog::finished);
    TrayMenuAction(w.dialog.TrayMenu(), ID_TRAY_EXIT)->trigger();
    QTRY_COMPARE(finished.count(), 1);
}

void TrayTest::scanFromTheMenuShowsTheWindowAndIsNotQuiet() {
    for (int command : {ID_TRAY_SCAN, ID_TRAY_RESCAN}) {
        WindowWorld world;
        CUpdriftApp app;
        app.StartHidden = app.QuietRun = 1;
        Window w(app);
        w.dialog.OnStopNow();
        QTest::qWait(10);
        QVERIFY(!w.dialog.isVisible());
        w.dialog.OnCommand(command);
        QVERIFY(w.dialog.isVisible());
        QVERIFY(w.dialog.Runs().Running());
        QCOMPARE(w.dialog.StatusText(), QStringLiteral("Synchronizing settings..."));
        QCOMPARE(app.QuietRun, 0);
    }
}

void TrayTest::iconEvents() {
    WindowWorld world;
    CUpdriftApp app;
    Window w(app);
    // Other events (double clicks and the like) do nothing.
    w.tray->Fire(TrayEvent::Other);
    QVERIFY(!w.dialog.isVisible());
    w.tray->Fire(TrayEvent::LeftButtonDown);
    QVERIFY(w.dialog.isVisible());
    // A click on the balloon opens the results page, or the home page before there is one.
    w.tray->Fire(TrayEvent::BalloonClicked);
    QTRY_COMPARE(world.Opened(), QStringList{QString::fromStdString(world.Server().BaseUrl())});
    app.CurrentSettings->ResultUrl = u"http://127.0.0.1/results";
    w.tray->Fire(TrayEvent::BalloonClicked);
    QTRY_COMPARE(world.Opened().size(), 2);
    QCOMPARE(world.Opened().at(1), QStringLiteral("http://127.0.0.1/results"));
    // The menu opens on a right click.
    w.tray->Fire(TrayEvent::RightButtonUp);
    QTRY_VERIFY(w.dialog.TrayMenu()->isVisible());
    w.dialog.TrayMenu()->hide();
}

void TrayTest::nothingReactsWhileAnUpdateIsOffered() {
    WindowWorld world;
    CUpdriftApp app;
    app.StartHidden = app.QuietRun = 1;
    app.UpdatePending = 1;
    Window w(app);
    for (TrayEvent event : {TrayEvent::LeftButtonDown, TrayEvent::RightButtonUp,
                            TrayEvent::BalloonClicked, TrayEvent::Other}) {
        w.tray->Fire(event);
    }
    QTest::qWait(100);
    QVERIFY(!w.dialog.isVisible());
    QVERIFY(!w.dialog.TrayMenu()->isVisible());
    QVERIFY(world.Opened().isEmpty());
}

void TrayTest::visitItemNamesTheVendorHost_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::newRow("port") << "http://127.0.0.1:8480"
                          << "127.0.0.1";
    QTest::newRow("name") << "https://updates.example.org"
                          << "updates.example.org";
    QTest::newRow("path") << "http://Example.net/base/"
                          << "example.net";
}

void TrayTest::visitItemNamesTheVendorHost() {
    QFETCH(QString, address);
    QFETCH(QString, host);
    QCOMPARE(HostOfAddress(address), host);
}

QTEST_MAIN(TrayTest)
#include "tray_test.moc"
