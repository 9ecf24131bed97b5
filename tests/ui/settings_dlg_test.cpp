// The settings dialog over a real settings file and autostart folder in a scratch home.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/app_settings.h"
#include "app/hide_list.h"
#include "app/updrift_app.h"
#include "detection/program_store.h"
#include "support/scratch_env.h"
#include "ui/dialogs/list_box_ex.h"
#include "ui/dialogs/results_dlg.h"
#include "ui/dialogs/settings_dlg.h"
#include "ui/dialogs/settings_pages.h"
#include "ui/dialogs/settings_tab_ctrl.h"

namespace updrift {

namespace {

// The command box lists these presets at index 0 and index 2. Tests compare against them through
// Q.
constexpr char16_t kIePreset[] = u"%ProgramFiles%\\Internet Explorer\\iexplore.exe %1";
constexpr char16_t kOperaPreset[] = u"%ProgramFiles%\\Opera\\Opera.exe %1";

// Converts using the view's explicit length, so the text needs no terminating null.
QString Q(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Closes the notice box each time one is open and remembers what it said.
struct NoticeCatcher {
    // count is the number of notices closed so far. The other fields describe the latest notice.
    int count = 0;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* owner = nullptr;

    // Arms a watch for one notice opened by the next action.
    void Arm() {
        // A zero-delay timer fires from the next event loop, which is the notice box's own modal
        // loop, so the box is then the active modal widget. If no modal box is open by then,
        // nothing is recorded. Each Arm handles at most one notice.
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            ++count;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            owner = box->parentWidget();
            // Accepting closes the box, so the click that opened it can return to the test.
            box->accept();
        });
    }
};

}  // namespace

class SettingsDialogTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::ScratchEnv> env_;
    std::unique_ptr<CUpdriftApp> app_;

    // Reads the stored settings into a fresh AppSettings, apart from CurrentSettings. This lets
    // tests tell what was saved from what is held in memory.
    std::unique_ptr<AppSettings> Stored() {
        auto stored = std::make_unique<AppSettings>();
        PeekSettings(*stored);
        return stored;
    }
    // The raw file bytes, used to show that a run left the file exactly as it was.
    std::string SettingsBytes() { return test::ReadFileBytes(env_->SettingsFile()); }

    std::unique_ptr<CSettingsDlg> Open() {
        auto dlg = std::make_unique<CSettingsDlg>(*app_);
        dlg->show();
        // Returns null when the dialog never becomes active, and every caller checks that with
        // QVERIFY.
        if (!QTest::qWaitForWindowActive(dlg.get()))
            return nullptr;
        return dlg;
    }

    // Stores CurrentSettings as they are now, as if a previous OK had saved them.
    void StoreCurrent() {
        SaveSettings(*app_->CurrentSettings, *app_->CurrentSettings, true, false,
                     app_->ProgramPath.View());
    }

    // A click on a check box's or radio button's box, where a click always lands.
    static void ClickBox(QAbstractButton* button) {
        // x 6 at half the height lands on the indicator at the left edge rather than on the label
        // text.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    static void ClickTab(CSettingsDlg& dlg, int index) {
        // A mouse press at the tab's centre. pagesChangeOnMousePressesOnly shows that pages change
        // only this way.
        QTest::mouseClick(dlg.Tabs(), Qt::LeftButton, {}, dlg.Tabs()->tabRect(index).center());
    }

private slots:
    void init() {
        env_ = std::make_unique<test::ScratchEnv>();
        // No browser of this machine in the list unless a test puts one there.
        env_->Set("PATH", env_->Root().string());
        app_ = std::make_unique<CUpdriftApp>();
        // Once loaded, the settings file holds content.
        // defaultBrowserShowsADisabledButFilledBoxAndOkWritesNothing checks this before comparing
        // bytes.
        LoadSettings(*app_->CurrentSettings, app_->ProgramPath.View());
    }

    void cleanup() {
        // The app is released before the scratch environment it was built over.
        app_.reset();
        env_.reset();
    }

    void opensWithTheTemplatesTextsOnTheGeneralPage() {
        auto dlg = Open();
        QVERIFY(dlg);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Settings"));
        CSettingsTabCtrl& tabs = *dlg->Tabs();
        QCOMPARE(tabs.count(), 3);
        QCOMPARE(tabs.tabText(0), QStringLiteral("General"));
        QCOMPARE(tabs.tabText(1), QStringLiteral("Results"));
        QCOMPARE(tabs.tabText(2), QStringLiteral("Advanced"));
        QCOMPARE(tabs.CurrentPage(), 0);
        QVERIFY(tabs.GeneralPage()->isVisible());
        QVERIFY(!tabs.ResultsPage()->isVisible());
        QVERIFY(!tabs.AdvancedPage()->isVisible());
        // The pages lie below the tabs, inside the control.
        const QRect tab0 = tabs.tabRect(0);
        // Each page sits one pixel below the tab row, at x 1, and lies wholly inside the control.
        for (int i = 0; i < 3; ++i) {
            const QRect page = tabs.Page(i)->geometry();
            QCOMPARE(page.y(), tab0.y() + tab0.height() + 1);
            QCOMPARE(page.x(), 1);
            QVERIFY(tabs.rect().contains(page));
        }
        QCOMPARE(tabs.GeneralPage()->LanguageBox()->count(), 1);
        QCOMPARE(tabs.GeneralPage()->LanguageBox()->currentText(), QStringLiteral("English"));
        QCOMPARE(dlg->OkButton()->text(), QStringLiteral("OK"));
        QCOMPARE(dlg->CancelButton()->text(), QStringLiteral("Cancel"));
        // Because OK is not the default button, Return in the command field does not close the
        // dialog, as typedCommandIsKeptEvenWithTheDefaultBrowser checks.
        QVERIFY(!dlg->OkButton()->isDefault());
        auto* results = tabs.ResultsPage();
        QCOMPARE(results->ShowAllBox()->text(),
                 QStringLiteral("Show all programs, not just the ones that need updating"));
        QCOMPARE(results->CustomizeResultsButton()->text(), QStringLiteral("Customize Results..."));
        QCOMPARE(tabs.AdvancedPage()->AutoStartBox()->text(),
                 QStringLiteral("Run Updrift when Windows starts"));
        QCOMPARE(tabs.AdvancedPage()->CloseNoFoundBox()->text(),
                 QStringLiteral("Close program if no updates are found"));
    }

    void defaultBrowserShowsADisabledButFilledBoxAndOkWritesNothing() {
        // BrowserMode 0 is the default browser. The command box is then disabled but still lists
        // the five presets, with the first one shown.
        QCOMPARE(app_->CurrentSettings->BrowserMode, 0u);
        const std::string before = SettingsBytes();
        QVERIFY(!before.empty());
        auto dlg = Open();
        QVERIFY(dlg);
        CTabResultsDlg& page = *dlg->Tabs()->ResultsPage();
        QVERIFY(page.DefaultBrowserButton()->isChecked());
        QVERIFY(!page.CustomBrowserButton()->isChecked());
        QVERIFY(!page.CommandBox()->isEnabled());
        QCOMPARE(page.CommandBox()->count(), 5);
        QCOMPARE(page.CommandBox()->currentIndex(), 0);
        QCOMPARE(page.CommandBox()->currentText(), Q(kIePreset));
        QVERIFY(page.ShowAllBox()->isChecked());  // defaults: show all on, the others off
        QVERIFY(!page.HideBetaBox()->isChecked());
        QVERIFY(!page.ShowDetailBox()->isChecked());

        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
        QVERIFY(!dlg->isVisible());
        // OK with nothing changed leaves every byte of the file as it was and writes no autostart
        // entry.
        QCOMPARE(SettingsBytes(), before);
        QVERIFY(!std::filesystem::exists(env_->AutostartFile()));
    }

    void storedCommandSelectsItsPreset_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("shown");
        // Rows give the stored command, the index expected to be selected and the text the box
        // should show. Matching ignores case and accepts a stored command that is a prefix of a
        // preset. The search starts at index 1, so index 0 is tried last: a prefix shared by every
        // preset selects 1.
        QTest::newRow("first preset, found last") << Q(kIePreset) << 0 << Q(kIePreset);
        QTest::newRow("prefix of a preset") << "%ProgramFiles%\\Opera" << 2 << Q(kOperaPreset);
        QTest::newRow("case ignored")
            << "%PROGRAMFILES%\\mozilla" << 1 << "%ProgramFiles%\\Mozilla Firefox\\firefox.exe %1";
        QTest::newRow("safari") << "%ProgramFiles%\\Safari\\Safari.exe -url %1" << 3
                                << "%ProgramFiles%\\Safari\\Safari.exe -url %1";
        QTest::newRow("shared prefix: search starts at 1")
            << "%ProgramFiles%\\" << 1 << "%ProgramFiles%\\Mozilla Firefox\\firefox.exe %1";
        // A command matching no preset selects -1 and is shown as stored.
        QTest::newRow("own command") << "/usr/bin/links -g %1" << -1 << "/usr/bin/links -g %1";
        // An empty command falls back to the first preset at index 0.
        QTest::newRow("empty") << "" << 0 << Q(kIePreset);
    }

    void storedCommandSelectsItsPreset() {
        QFETCH(QString, stored);
        QFETCH(int, index);
        QFETCH(QString, shown);
        app_->CurrentSettings->BrowserMode = 1;
        app_->CurrentSettings->CustomBrowser = stored.toStdU16String();
        // Saved first, so the later Stored() comparison starts from this command.
        StoreCurrent();
        auto dlg = Open();
        QVERIFY(dlg);
        QComboBox& box = *dlg->Tabs()->ResultsPage()->CommandBox();
        QVERIFY(box.isEnabled());
        QVERIFY(dlg->Tabs()->ResultsPage()->CustomBrowserButton()->isChecked());
        QCOMPARE(box.currentIndex(), index);
        QCOMPARE(box.currentText(), shown);
        QCOMPARE(box.count(), 5);

        // OK keeps what the box shows.
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
        // Both memory and the file take the box's full text, so a stored prefix is replaced by the
        // whole preset.
        QCOMPARE(Q(app_->CurrentSettings->CustomBrowser.View()), shown);
        QCOMPARE(Q(Stored()->CustomBrowser.View()), shown);
    }

    void chromePresetFollowsThePrefixsLocalAppData() {
        auto dlg = Open();
        QVERIFY(dlg);
        // Index 4's text starts with a folder taken from the environment, so only its ending is
        // checked.
        const QString chrome = dlg->Tabs()->ResultsPage()->CommandBox()->itemText(4);
        QVERIFY2(chrome.endsWith(QStringLiteral("\\Google\\Chrome\\Application\\chrome.exe %1")),
                 qPrintable(chrome));
    }

    void installedBrowsersFollowTheFivePresets() {
        const auto bin = env_->Root() / "bin";
        std::filesystem::create_directories(bin);
        for (const char* name : {"firefox", "chromium"}) {
            test::WriteFileBytes(bin / name, "#!/bin/sh\n");
            // owner_all includes execute permission. falkon, written without it, stays out of the
            // list.
            std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
        }
        test::WriteFileBytes(bin / "falkon", "not executable");
        env_->Set("PATH", bin.string());
        app_->CurrentSettings->BrowserMode = 1;
        // Set in memory only, and it still selects index 6, so the box is filled from
        // CurrentSettings.
        app_->CurrentSettings->CustomBrowser = u"chromium %1";
        auto dlg = Open();
        QVERIFY(dlg);
        QComboBox& box = *dlg->Tabs()->ResultsPage()->CommandBox();
        // The five presets plus the two executables found on PATH.
        QCOMPARE(box.count(), 7);
        QCOMPARE(box.itemText(0), Q(kIePreset));
        QCOMPARE(box.itemText(2), Q(kOperaPreset));
        QCOMPARE(box.itemText(5), QStringLiteral("firefox %1"));
        QCOMPARE(box.itemText(6), QStringLiteral("chromium %1"));
        QCOMPARE(box.currentIndex(), 6);
    }

    void radioButtonsAndOptionsAreSavedOnOk() {
        auto dlg = Open();
        QVERIFY(dlg);
        ClickTab(*dlg, 1);
        CTabResultsDlg& page = *dlg->Tabs()->ResultsPage();
        QVERIFY(page.isVisible());
        ClickBox(page.CustomBrowserButton());
        QVERIFY(page.CommandBox()->isEnabled());
        // Choosing the custom button enables the command box and moves focus into it.
        QTRY_VERIFY(page.CommandBox()->hasFocus());
        page.CommandBox()->setCurrentIndex(2);
        ClickBox(page.HideBetaBox());
        ClickBox(page.ShowAllBox());
        // Nothing is stored before OK.
        QCOMPARE(Stored()->BrowserMode, 0u);
        QCOMPARE(app_->CurrentSettings->HideBeta, 0u);

        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
        const auto stored = Stored();
        QCOMPARE(stored->BrowserMode, 1u);
        // Index 2 was chosen, so the third preset is stored.
        QCOMPARE(Q(stored->CustomBrowser.View()), Q(kOperaPreset));
        QCOMPARE(stored->HideBeta, 1u);
        QCOMPARE(stored->ShowAll, 0u);
        QCOMPARE(stored->ShowDetail, 0u);
        QCOMPARE(app_->CurrentSettings->BrowserMode, 1u);
        // The Language box holds only English, so OK stores it unchanged.
        QCOMPARE(app_->CurrentSettings->Language, kLanguageEnglish);
    }

    void typedCommandIsKeptEvenWithTheDefaultBrowser() {
        app_->CurrentSettings->BrowserMode = 1;
        StoreCurrent();
        auto dlg = Open();
        QVERIFY(dlg);
        ClickTab(*dlg, 1);
        CTabResultsDlg& page = *dlg->Tabs()->ResultsPage();
        // Selecting all first means the typed command replaces the stored one.
        page.CommandBox()->lineEdit()->selectAll();
        QTest::keyClicks(page.CommandBox()->lineEdit(), QStringLiteral("epiphany %1"));
        // Return neither closes the dialog nor adds the text to the list.
        QTest::keyClick(page.CommandBox()->lineEdit(), Qt::Key_Return);  // not the end
        QVERIFY(dlg->isVisible());
        QCOMPARE(page.CommandBox()->count(), 5);  // typed text is not added to the list
        // Switching back to the default browser disables the box, yet OK still stores the typed
        // command.
        ClickBox(page.DefaultBrowserButton());
        QVERIFY(!page.CommandBox()->isEnabled());
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
        const auto stored = Stored();
        QCOMPARE(stored->BrowserMode, 0u);
        QCOMPARE(Q(stored->CustomBrowser.View()), QStringLiteral("epiphany %1"));
    }

    void noticeOnEveryCheckAndCancelKeepsAutoStart() {
        const std::string before = SettingsBytes();
        auto dlg = Open();
        QVERIFY(dlg);
        ClickTab(*dlg, 2);
        CTabAdvancedDlg& page = *dlg->Tabs()->AdvancedPage();
        QVERIFY(page.isVisible());
        QCheckBox& autoStart = *page.AutoStartBox();
        QVERIFY(!autoStart.isChecked());

        NoticeCatcher notice;
        notice.Arm();
        // Checking the box opens an information notice owned by the Advanced page. The change goes
        // to EditSettings at once.
        ClickBox(&autoStart);
        QCOMPARE(notice.count, 1);
        QCOMPARE(notice.title, QStringLiteral("Updrift"));
        QCOMPARE(notice.text,
                 QStringLiteral("Some Anti-Virus software or security software may promote "
                                "security warning and disallow the action.\nJust ignore the "
                                "warning, and allow the setting action."));
        QCOMPARE(notice.icon, QMessageBox::Information);
        QCOMPARE(notice.owner, static_cast<QWidget*>(&page));
        QVERIFY(autoStart.isChecked());
        QCOMPARE(app_->EditSettings->AutoStart, 1u);

        notice.Arm();
        ClickBox(&autoStart);  // clearing shows nothing
        // The short wait lets the armed timer fire. With no box open it records nothing, so count
        // stays 1.
        QTest::qWait(20);
        QCOMPARE(notice.count, 1);
        QCOMPARE(app_->EditSettings->AutoStart, 0u);

        notice.Arm();
        ClickBox(&autoStart);
        QCOMPARE(notice.count, 2);
        // The autostart entry is written only by OK, never by checking the box.
        QVERIFY(!std::filesystem::exists(env_->AutostartFile()));  // only OK writes it

        // Cancel drops the pending AutoStart and leaves the file byte for byte as it was.
        QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
        QVERIFY(!dlg->isVisible());
        QCOMPARE(app_->CurrentSettings->AutoStart, 0u);
        QCOMPARE(SettingsBytes(), before);
        QVERIFY(!std::filesystem::exists(env_->AutostartFile()));
    }

    void escapeSavesNothing() {
        const std::string before = SettingsBytes();
        auto dlg = Open();
        QVERIFY(dlg);
        // click() works on hidden pages, so the tabs need not be switched.
        dlg->Tabs()->ResultsPage()->HideBetaBox()->click();
        dlg->Tabs()->AdvancedPage()->CloseNoFoundBox()->click();
        // Escape closes the dialog like Cancel, so both pending changes are lost.
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        QVERIFY(!dlg->isVisible());
        QCOMPARE(app_->CurrentSettings->HideBeta, 0u);
        QCOMPARE(app_->CurrentSettings->CloseNoFound, 0u);
        QCOMPARE(SettingsBytes(), before);
    }

    void okWithAutoStartWritesTheAutostartEntryAndClearingRemovesIt() {
        {
            // The block ends the dialog before the files are checked.
            auto dlg = Open();
            QVERIFY(dlg);
            NoticeCatcher notice;
            notice.Arm();
            dlg->Tabs()->AdvancedPage()->AutoStartBox()->click();
            QCOMPARE(notice.count, 1);
            QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
        }
        QVERIFY(std::filesystem::exists(env_->AutostartFile()));
        const std::string entry = test::ReadFileBytes(env_->AutostartFile());
        const std::string path = Utf16ToUtf8(app_->ProgramPath.View());
        QVERIFY(!path.empty());
        // The Exec line stands on its own line, with the program path in double quotes followed by
        // -b.
        QVERIFY2(entry.find("\nExec=\"" + path + "\" -b\n") != std::string::npos, entry.c_str());
        QVERIFY(entry.find("[Desktop Entry]") != std::string::npos);
        QCOMPARE(app_->CurrentSettings->AutoStart, 1u);
        QCOMPARE(Stored()->AutoStart, 1u);

        {
            auto dlg = Open();
            QVERIFY(dlg);
            QCheckBox& box = *dlg->Tabs()->AdvancedPage()->AutoStartBox();
            QVERIFY(box.isChecked());
            box.click();
            QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
        }
        // Clearing the box and pressing OK deletes the entry again and stores AutoStart 0.
        QVERIFY(!std::filesystem::exists(env_->AutostartFile()));
        QCOMPARE(app_->CurrentSettings->AutoStart, 0u);
        QCOMPARE(Stored()->AutoStart, 0u);
    }

    void customizeResultsOpensTheResultsDialogAbove() {
        // One detected program with one newer release gives the results dialog exactly one row.
        app_->ProgramStore = std::make_shared<ProgramStore>();
        PutDetected(*app_->ProgramStore, KIND_REG, u"Opera", u"", u"11", nullptr);
        PutRelease(*app_->ProgramStore, u"Opera", u"12", u"op12", nullptr);
        app_->ResultsReady = 1;

        auto dlg = Open();
        QVERIFY(dlg);
        ClickTab(*dlg, 1);
        CTabResultsDlg& page = *dlg->Tabs()->ResultsPage();
        ClickBox(page.HideBetaBox());
        // Taken after HideBeta was checked, which is still unsaved at this point.
        const std::string before = SettingsBytes();

        // The main window's side of the command, as it connects it.
        int opened = 0;
        QWidget* resultsParent = nullptr;
        int rows = -1;
        bool settingsStillOpen = false;
        // Stands in for the main window's handler. exec runs a nested modal loop, and the
        // zero-delay timer fires inside it, then records, hides row 0's release and closes.
        QObject::connect(dlg.get(), &CSettingsDlg::customizeResultsRequested, dlg.get(), [&] {
            CResultsDlg results(*app_, dlg.get());
            QTimer::singleShot(0, &results, [&] {
                ++opened;
                resultsParent = results.parentWidget();
                rows = results.ResultsList()->count();
                settingsStillOpen = dlg->isVisible();
                QVERIFY(QApplication::activeModalWidget() == &results);
                results.OnResultChoice(0, HideThisRelease);
                results.CloseButton()->click();
            });
            results.exec();
        });
        QTest::mouseClick(page.CustomizeResultsButton(), Qt::LeftButton);

        QCOMPARE(opened, 1);
        QCOMPARE(resultsParent, static_cast<QWidget*>(dlg.get()));
        QCOMPARE(rows, 1);
        QVERIFY(settingsStillOpen);
        // The settings dialog is as it was: same page, same pending choice, nothing of its saved.
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->Tabs()->CurrentPage(), 1);
        QVERIFY(page.HideBetaBox()->isChecked());
        // The pending HideBeta survives in EditSettings, while the results dialog has saved only
        // its hidden id.
        QCOMPARE(app_->EditSettings->HideBeta, 1u);
        QCOMPARE(app_->CurrentSettings->HideBeta, 0u);
        QCOMPARE(Stored()->HideBeta, 0u);
        QCOMPARE(Stored()->HideId.View(), std::u16string_view(u"|op12|"));
        QVERIFY(SettingsBytes() != before);  // the results dialog saved its own half

        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
        // OK now stores HideBeta and keeps the id the results dialog saved.
        QCOMPARE(Stored()->HideBeta, 1u);
        QCOMPARE(Stored()->HideId.View(), std::u16string_view(u"|op12|"));
    }

    void pagesChangeOnMousePressesOnly() {
        auto dlg = Open();
        QVERIFY(dlg);
        CSettingsTabCtrl& tabs = *dlg->Tabs();
        tabs.setFocus();
        QTRY_VERIFY(tabs.hasFocus());
        // Arrow keys move only the tab highlight (currentIndex), while CurrentPage stays 0.
        QTest::keyClick(&tabs, Qt::Key_Right);
        QCOMPARE(tabs.currentIndex(), 1);  // highlighted
        QCOMPARE(tabs.CurrentPage(), 0);   // but the page stays
        QVERIFY(tabs.GeneralPage()->isVisible());
        QVERIFY(!tabs.ResultsPage()->isVisible());

        // A press on the highlighted tab shows its page.
        ClickTab(*dlg, 1);
        QCOMPARE(tabs.CurrentPage(), 1);
        QVERIFY(tabs.ResultsPage()->isVisible());
        QVERIFY(!tabs.GeneralPage()->isVisible());
        // A press on a tab also moves focus into the page it shows.
        QVERIFY(tabs.ResultsPage()->isAncestorOf(QApplication::focusWidget()));

        ClickTab(*dlg, 2);
        QCOMPARE(tabs.CurrentPage(), 2);
        QVERIFY(tabs.AdvancedPage()->isVisible());
        QVERIFY(!tabs.ResultsPage()->isVisible());

        tabs.setFocus();
        // A key press while page 2 is shown leaves page 2 in place.
        QTest::keyClick(&tabs, Qt::Key_Left);
        QCOMPARE(tabs.CurrentPage(), 2);
        QVERIFY(tabs.AdvancedPage()->isVisible());

        // Opening again starts at General.
        dlg.reset();
        dlg = Open();
        QVERIFY(dlg);
        QCOMPARE(dlg->Tabs()->CurrentPage(), 0);
    }
};

}  // namespace updrift

QTEST_MAIN(updrift::SettingsDialogTest)
#include "settings_dlg_test.moc"
