// Pictures of the main window at each stage of a run and of the new-version balloon, for the
// documentation. Skipped unless UPDRIFT_SCREENSHOT_DIR names the folder to write them to; run
// under a real X server so the fonts are the desktop's:
//   UPDRIFT_SCREENSHOT_DIR=$PWD/docs QT_QPA_PLATFORM=xcb \
//       xvfb-run -a -s "-screen 0 1024x768x24" build/bin/tests_ui_screenshots_test
#include <QDir>
#include <QTest>

#include "app/updrift_app.h"
#include "tracking/progress.h"
#include "ui/main/update_balloon.h"
#include "ui/main/updrift_dlg.h"
#include "ui_fixture.h"

using namespace updrift;
using namespace updrift::test;

class ScreenshotsTest : public QObject {
    Q_OBJECT
private slots:
    void mainWindowStages();
    void updateBalloon();

private:
    bool Wanted(QDir& folder) {
        const QString path = qEnvironmentVariable("UPDRIFT_SCREENSHOT_DIR");
        if (path.isEmpty())
            return false;
        folder = QDir(path);
        return folder.mkpath(".");
    }
};

void ScreenshotsTest::mainWindowStages() {
    QDir folder;
    if (!Wanted(folder))
        QSKIP("UPDRIFT_SCREENSHOT_DIR is not set");
    WindowWorld world;
    CUpdriftApp app;
    auto log = std::make_shared<TrayLog>();
    CUpdriftDlg dialog(app, std::make_unique<RecordingTray>(log));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    auto shoot = [&](const char* stage) {
        QCoreApplication::processEvents();
        const QString file = folder.filePath(QStringLiteral("main-window-%1.png").arg(stage));
        QVERIFY2(dialog.grab().save(file), qPrintable(file));
    };
    QTest::qWait(400);  // the strip has moved on a few frames
    dialog.OnScanProgress(SP_SCAN_BEGIN);
    shoot("running");
    dialog.OnStopNow();
    dialog.OnScanProgress(SP_READY);
    shoot("ready");
    app.CurrentSettings->NewUpdates = u"3";
    app.CurrentSettings->BetaUpdates = u"1";
    dialog.OnScanNow();
    dialog.OnScanProgress(SP_COMPLETED);
    shoot("completed");
    dialog.OnScanNow();
    dialog.OnScanProgress(SP_CONNECT_ERROR);
    shoot("error");
}

void ScreenshotsTest::updateBalloon() {
    QDir folder;
    if (!Wanted(folder))
        QSKIP("UPDRIFT_SCREENSHOT_DIR is not set");
    WindowWorld world;
    CUpdriftApp app;
    app.StartHidden = app.QuietRun = app.UpdatePending = 1;
    auto log = std::make_shared<TrayLog>();
    CUpdriftDlg dialog(app, std::make_unique<RecordingTray>(log));
    QTRY_VERIFY(dialog.Balloon()->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(dialog.Balloon()));
    QVERIFY(dialog.Balloon()->grab().save(folder.filePath("update-balloon.png")));
}

QTEST_MAIN(ScreenshotsTest)
#include "screenshots_test.moc"
