// The new-version balloon: its markup rendered as Qt rich text, its text and place, and its two
// links, which open the new version (only a web address, only for "Yes") and end the program.
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

#include "app/updrift_app.h"
#include "ui/main/balloon_markup.h"
#include "ui/main/run_controller.h"
#include "ui/main/update_balloon.h"
#include "ui/main/update_notification.h"
#include "ui/main/updrift_dlg.h"
#include "ui_fixture.h"

using namespace updrift;
using namespace updrift::test;

namespace {

// Sets up a hidden, quiet start with a newer version pending at url; the tests below expect only
// the balloon to appear and no run to start.
void BackgroundStartWithUpdate(CUpdriftApp& app, const std::u16string& url) {
    app.StartHidden = app.QuietRun = 1;
    app.UpdatePending = 1;
    app.UpdateUrl = url;
}

}  // namespace

class UpdateBalloonTest : public QObject {
    Q_OBJECT
private slots:
    void markupBecomesRichText_data();
    void markupBecomesRichText();
    void hoverDropsTheGreyOfItsOwnLinkOnly();
    void notificationTextIsExact();
    void backgroundStartWithUpdateShowsOnlyTheBalloon();
    void balloonIsShownOnceAndStays();
    void links_data();
    void links();
    void aClickOnTheRenderedImageReportsItsLink();
};

// Each row pairs balloon markup with the exact html BalloonToRichText must produce.
void UpdateBalloonTest::markupBecomesRichText_data() {
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("html");
    QTest::newRow("plain tags pass") << "<h4><font color=orange>T</font></h4><br><b>x</b>"
                                     << "<h4><font color=orange>T</font></h4><br><b>x</b>";
    // The rule's color attribute is dropped from the html; it is kept apart as ruleColor, checked
    // below.
    QTest::newRow("rule") << "a<hr color=blue>b"
                          << "a<hr>b";
    QTest::newRow("right block") << "<right>r</right>"
                                 << "<div align=\"right\">r</div>";
    // Links are numbered in order of appearance, the first as link:0; the msg name goes into
    // linkMsgs, and BalloonLinkIndex maps link:N back to N.
    QTest::newRow("link") << "<a msg=\"IDC_BTN_YES\">y</a>"
                          << "<a href=\"link:0\" style=\"text-decoration:none\">y</a>";
    // idres becomes icon:ID, style=g adds the "?g" query, width and height are kept, and hotstyle
    // leaves nothing in the html.
    QTest::newRow("grey icon") << "<icon idres=160 style=g hotstyle width=76 height=22>"
                               << "<img src=\"icon:160?g\" width=\"76\" height=\"22\">";
    // Tag and attribute names are matched without regard to case; an icon with no size gets no
    // width or height.
    QTest::newRow("plain icon, no size") << "<ICON IDRES=159>"
                                         << "<img src=\"icon:159\">";
    // Both double and single quotes around values are accepted.
    QTest::newRow("quoted attributes") << "<icon idres=\"159\" style='g' width=\"5\">"
                                       << "<img src=\"icon:159?g\" width=\"5\">";
    // Line ends pass through unchanged.
    QTest::newRow("text with line ends") << "a\r\n\r\nb"
                                         << "a\r\n\r\nb";
}

void UpdateBalloonTest::markupBecomesRichText() {
    QFETCH(QString, markup);
    QFETCH(QString, html);
    QCOMPARE(BalloonToRichText(markup).html, html);
}

// The second argument names the hot link by index, 0 for Yes and 1 for No; only that link's image
// loses its "?g", the other stays grey.
void UpdateBalloonTest::hoverDropsTheGreyOfItsOwnLinkOnly() {
    const BalloonRichText plain = BalloonToRichText(UpdateNotificationText());
    QCOMPARE(plain.linkMsgs, (QStringList{"IDC_BTN_YES", "IDC_BTN_NO"}));
    QCOMPARE(plain.ruleColor, QStringLiteral("blue"));
    QVERIFY(plain.html.contains("icon:160?g"));
    QVERIFY(plain.html.contains("icon:159?g"));
    const BalloonRichText yesHot = BalloonToRichText(UpdateNotificationText(), 0);
    QVERIFY(yesHot.html.contains("\"icon:160\""));
    QVERIFY(yesHot.html.contains("icon:159?g"));
    const BalloonRichText noHot = BalloonToRichText(UpdateNotificationText(), 1);
    QVERIFY(noHot.html.contains("icon:160?g"));
    QVERIFY(noHot.html.contains("\"icon:159\""));
    // "link:1" maps to index 1; an address that is not a balloon link maps to -1.
    QCOMPARE(BalloonLinkIndex("link:1"), 1);
    QCOMPARE(BalloonLinkIndex("http://x/"), -1);
}

// Compared character for character, so any change here also changes the link order and icon ids
// the other tests rely on.
void UpdateBalloonTest::notificationTextIsExact() {
    QCOMPARE(UpdateNotificationText(),
             QStringLiteral(
                 "<h4><font color=orange>Updrift Update Notification</font></h4><br><hr "
                 "color=blue><br>Updrit new version is available now.<br>Current version is not "
                 "supported by our platform.<br><br>Click <b>Yes</b> to free download the new "
                 "version or click <b>No</b> to quit the program.\r\n\r\n<right><a "
                 "msg=\"IDC_BTN_YES\"><icon idres=160 style=g hotstyle width=76 height=22></a>  "
                 "<a msg=\"IDC_BTN_NO\"><icon idres=159 style=g hotstyle width=76 "
                 "height=22></a></right><br>"));
}

void UpdateBalloonTest::backgroundStartWithUpdateShowsOnlyTheBalloon() {
    WindowWorld world;
    CUpdriftApp app;
    BackgroundStartWithUpdate(app, u"http://127.0.0.1/new.exe");
    Window w(app);
    // QTRY waits because the balloon appears through the event loop, not during construction.
    QTRY_VERIFY(w.dialog.Balloon()->isVisible());
    QVERIFY(!w.dialog.isVisible());
    QVERIFY(!w.dialog.Runs().Running());
    // No run started, so the status keeps its starting text.
    QCOMPARE(w.dialog.StatusText(), QStringLiteral("Ready..."));
    UpdateBalloon* balloon = w.dialog.Balloon();
    QVERIFY(balloon->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(balloon->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(balloon->RuleColor(), QStringLiteral("blue"));
    // toPlainText strips the tags, so "<b>Yes</b>" reads as "Click Yes to free download...".
    const QString shown = balloon->View()->document()->toPlainText();
    QVERIFY(shown.contains("Updrift Update Notification"));
    QVERIFY(shown.contains("Click Yes to free download the new version"));
    // Near the bottom-right corner: from (right - 465, bottom - 165), turned where it would leave
    // the screen, and wholly on it.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = balloon->geometry();
    QVERIFY(area.contains(frame));
    // right() and bottom() are the last pixel, hence the + 1; for an area from 0 to 1919 wide,
    // anchor x is 1920 - 465 = 1455. The frame either starts at the anchor or, turned, ends on it.
    const QPoint anchor(area.right() + 1 - 465, area.bottom() + 1 - 165);
    QVERIFY(frame.left() == anchor.x() || frame.right() + 1 == anchor.x());
    QVERIFY(frame.top() == anchor.y() || frame.bottom() + 1 == anchor.y());
    // Both images are there, drawn 76 x 22.
    for (const char* src : {"icon:160?g", "icon:159?g"}) {
        // An invalid result means the document holds no image for that address.
        const QVariant image =
            balloon->View()->document()->resource(QTextDocument::ImageResource, QUrl(src));
        QVERIFY2(image.isValid(), src);
    }
    // Nothing reached the server, confirming no run was made.
    QCOMPARE(world.Server().Reports(), 0);
}

void UpdateBalloonTest::balloonIsShownOnceAndStays() {
    WindowWorld world;
    CUpdriftApp app;
    BackgroundStartWithUpdate(app, u"http://127.0.0.1/new.exe");
    Window w(app);
    QTRY_VERIFY(w.dialog.Balloon()->isVisible());
    QSignalSpy finished(&w.dialog, &QDialog::finished);
    // Saved to put the balloon back after the second-call check.
    const QPoint first = w.dialog.Balloon()->pos();
    w.dialog.Balloon()->move(10, 10);
    w.dialog.ShowUpdateNotification();  // a second call does nothing
    // Had the second call placed the balloon again, it would have left (10, 10).
    QCOMPARE(w.dialog.Balloon()->pos(), QPoint(10, 10));
    w.dialog.Balloon()->move(first);
    // 300 ms with the balloon still shown and the dialog not finished.
    QTest::qWait(300);
    QVERIFY(w.dialog.Balloon()->isVisible());  // no time-out
    QCOMPARE(finished.count(), 0);             // only its links end the program
}

// Columns: the link's msg name, the update address set in the app, and the addresses expected in
// the open log.
void UpdateBalloonTest::links_data() {
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QString>("updateUrl");
    QTest::addColumn<QStringList>("opened");
    const QString url = "http://127.0.0.1/download/updrift-1.2.exe";
    QTest::newRow("yes") << "IDC_BTN_YES" << url << QStringList{url};
    // The msg name is matched without regard to case.
    QTest::newRow("yes in other case") << "idc_btn_Yes" << url << QStringList{url};
    // The scheme is matched without regard to case too, and the address is opened as given.
    QTest::newRow("yes, https") << "IDC_BTN_YES"
                                << "HTTPS://127.0.0.1/n" << QStringList{"HTTPS://127.0.0.1/n"};
    // Only http and https addresses are opened; a file address, an option-like string and an empty
    // string open nothing.
    QTest::newRow("yes, not a web address") << "IDC_BTN_YES"
                                            << "file:///bin/sh" << QStringList{};
    QTest::newRow("yes, option-like") << "IDC_BTN_YES"
                                      << "--help" << QStringList{};
    QTest::newRow("yes, empty") << "IDC_BTN_YES"
                                << "" << QStringList{};
    QTest::newRow("no") << "IDC_BTN_NO" << url << QStringList{};
    // An extra character does not match, so the whole name must match.
    QTest::newRow("other") << "IDC_BTN_YESS" << url << QStringList{};
}

void UpdateBalloonTest::links() {
    QFETCH(QString, msg);
    QFETCH(QString, updateUrl);
    QFETCH(QStringList, opened);
    WindowWorld world;
    CUpdriftApp app;
    BackgroundStartWithUpdate(app, updateUrl.toStdU16String());
    Window w(app);
    QTRY_VERIFY(w.dialog.Balloon()->isVisible());
    QSignalSpy finished(&w.dialog, &QDialog::finished);
    // Returns 1 in every row here, including the unknown name.
    QCOMPARE(w.dialog.OnNotifyLink(msg), 1);
    QTRY_COMPARE(finished.count(), 1);  // either link ends the program
    // When an address is opened, the balloon has already been hidden.
    if (!opened.isEmpty()) {
        QVERIFY(!w.dialog.Balloon()->isVisible());
        QTRY_COMPARE(world.Opened(), opened);
    } else {
        // Waits 200 ms so a late open would show in the log.
        QTest::qWait(200);
        QCOMPARE(world.Opened(), QStringList{});
    }
}

// A balloon on its own, with no dialog or app behind it.
void UpdateBalloonTest::aClickOnTheRenderedImageReportsItsLink() {
    UpdateBalloon balloon;
    balloon.SetMarkup(UpdateNotificationText());
    balloon.ShowAt(QPoint(100, 100));
    QVERIFY(QTest::qWaitForWindowExposed(&balloon));
    QSignalSpy clicked(&balloon, &UpdateBalloon::linkClicked);
    // Find the "No" image on screen through the document's layout and click it.
    QTextBrowser* view = balloon.View();
    QTextDocument* document = view->document();
    QPoint target;
    // Stops at the first match, once target is set; i + 1 stays below characterCount so the cursor
    // position is valid.
    for (int i = 0; i + 1 < document->characterCount() && target.isNull(); ++i) {
        QTextCursor after(document);
        after.setPosition(i + 1);  // its format is the one of the character at i
        const QTextCharFormat format = after.charFormat();
        if (format.isImageFormat() && format.toImageFormat().name() == "icon:159?g") {
            QTextCursor before(document);
            before.setPosition(i);
            // cursorRect at i gives the line box at the image's left edge; 38 is half the 76-pixel
            // width, so the click lands mid-image.
            const QRect line = view->cursorRect(before);
            target = QPoint(line.left() + 38, line.center().y());
        }
    }
    QVERIFY(!target.isNull());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, target);
    QTRY_COMPARE(clicked.count(), 1);
    // The signal carries the link's msg name, not its "link:1" address.
    QCOMPARE(clicked.at(0).at(0).toString(), QStringLiteral("IDC_BTN_NO"));
}

// Generates main, which creates the application object and runs the private slots in order.
QTEST_MAIN(UpdateBalloonTest)
#include "update_balloon_test.moc"
