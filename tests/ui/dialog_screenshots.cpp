// Renders the results dialog with rows and each settings page, checks that every picture shows
// its controls, and keeps the pictures as PNG files when UPDRIFT_SCREENSHOT_DIR names a folder
// (the pictures in docs/ come from a run under Xvfb).
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QTest>
#include <memory>

#include "app/app_settings.h"
#include "app/hide_list.h"
#include "app/updrift_app.h"
#include "detection/program_store.h"
#include "support/scratch_env.h"
#include "ui/dialogs/list_box_ex.h"
#include "ui/dialogs/results_dlg.h"
#include "ui/dialogs/settings_dlg.h"
#include "ui/dialogs/settings_tab_ctrl.h"

namespace updrift {

namespace {

// A 32 x 32 icon: a coloured disc on a transparent ground.
IconHandle DiscIcon(uint32_t rgb) {
    // The icon holds 32 x 32 ARGB pixels stored row by row.
    auto icon = std::make_shared<IconImage>();
    icon->width = icon->height = 32;
    icon->argb.resize(32 * 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int dx = x - 16, dy = y - 16;
            // Within radius 14 of (16, 16), since 14 squared is 196, the pixel is the opaque
            // colour; outside that it is fully transparent.
            icon->argb[y * 32 + x] = dx * dx + dy * dy < 196 ? (0xFF000000u | rgb) : 0;
        }
    }
    return icon;
}

// Samples every second pixel in each direction and counts the distinct values among them.
int DistinctColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    }
    return static_cast<int>(colours.size());
}

// Alpha is masked off, so only the RGB part must match; the search stops at the first hit.
bool HasColour(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
        }
    }
    return false;
}

// Without UPDRIFT_SCREENSHOT_DIR nothing is saved. Otherwise the folder is created and a failed
// save fails the test.
void Keep(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable("UPDRIFT_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QVERIFY(image.save(QDir(folder).filePath(name)));
}

}  // namespace

// QtTest runs init before and cleanup after each private slot that is a test.
class DialogScreenshots : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::ScratchEnv> env_;
    std::unique_ptr<CUpdriftApp> app_;

private slots:
    void init() {
        env_ = std::make_unique<test::ScratchEnv>();
        // PATH holds only the scratch root, so programs looked up by name are searched for there
        // alone.
        env_->Set("PATH", env_->Root().string());
        app_ = std::make_unique<CUpdriftApp>();
        // Settings are loaded from the app's ProgramPath before a dialog reads them.
        LoadSettings(*app_->CurrentSettings, app_->ProgramPath.View());
    }

    // The app is destroyed before the scratch environment it was created in.
    void cleanup() {
        app_.reset();
        env_.reset();
    }

    void resultsDialogWithRows() {
        // This icon has a resource id and no pixels, unlike the drawn discs.
        auto program = std::make_shared<IconImage>();
        program->resourceId = 150;
        struct {
            const char16_t *name, *version, *id;
            IconHandle icon;
        } releases[] = {
            {u"7-Zip", u"23.01", u"r7z2301", DiscIcon(0x2E7D32)},
            {u"GIMP", u"2.10.36", u"rgimp21036", DiscIcon(0x6D4C41)},
            {u"Mozilla Firefox", u"121.0", u"rff121", DiscIcon(0xE65100)},
            {u"Notepad++", u"8.6.2", u"rnpp862", program},
            {u"VLC media player with a rather long name that does not fit", u"3.0.20", u"rvlc3020",
             DiscIcon(0xF57C00)},
        };
        app_->ProgramStore = std::make_shared<ProgramStore>();
        for (const auto& r : releases) {
            // Each program is entered as detected and then given a release that uses the same
            // icon.
            PutDetected(*app_->ProgramStore, KIND_REG, r.name, u"", u"1", r.icon);
            PutRelease(*app_->ProgramStore, r.name, r.version, r.id, r.icon);
        }
        // Pipe-delimited hide lists name GIMP's release id and the Notepad++ program; these give
        // the two grey rows checked below.
        app_->CurrentSettings->HideId = u"|rgimp21036|";
        app_->CurrentSettings->HideProg = u"|Notepad++|";
        app_->ResultsReady = 1;

        CResultsDlg dlg(*app_);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Selecting row 2 shows the list's choice box, and the short wait lets it paint before the
        // grab.
        dlg.ResultsList()->setCurrentRow(2);
        QTRY_VERIFY(dlg.ResultsList()->ChoiceBox().isVisible());
        QTest::qWait(50);
        const QImage image = dlg.grab().toImage();
        // The grab is in device pixels, so its size is the dialog size times the pixel ratio.
        QCOMPARE(image.size(), dlg.size() * dlg.devicePixelRatio());
        QVERIFY(DistinctColours(image) > 20);
        QVERIFY(HasColour(image, qRgb(211, 211, 211)));     // "Hide all releases" row
        QVERIFY(HasColour(image, qRgb(128, 128, 128)));     // "Hide this release" row
        // The orange disc of the Firefox row.
        QVERIFY(HasColour(image, qRgb(0xE6, 0x51, 0x00)));  // a row icon
        Keep(image, QStringLiteral("results-dialog.png"));
    }

    void settingsPages() {
        app_->CurrentSettings->BrowserMode = 1;
        app_->CurrentSettings->CustomBrowser = u"%ProgramFiles%\\Mozilla Firefox\\firefox.exe %1";
        CSettingsDlg dlg(*app_);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const char* names[] = {"settings-general.png", "settings-results.png",
                               "settings-advanced.png"};
        QImage previous;
        for (int page = 0; page < 3; ++page) {
            // Pages are switched by a real click at the centre of each tab, and CurrentPage must
            // then agree.
            QTest::mouseClick(dlg.Tabs(), Qt::LeftButton, {}, dlg.Tabs()->tabRect(page).center());
            QCOMPARE(dlg.Tabs()->CurrentPage(), page);
            QTest::qWait(50);
            const QImage image = dlg.grab().toImage();
            QVERIFY(DistinctColours(image) > 8);
            // On the first page previous is a null image, so this comparison always passes there.
            QVERIFY(image != previous);  // each page looks different
            previous = image;
            Keep(image, QString::fromLatin1(names[page]));
        }
    }
};

}  // namespace updrift

QTEST_MAIN(updrift::DialogScreenshots)
#include "dialog_screenshots.moc"
