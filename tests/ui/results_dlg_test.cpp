// The results dialog over a real program store and a real settings file in a scratch home.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStatusBar>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/hide_list.h"
#include "app/updrift_app.h"
#include "detection/program_store.h"
#include "support/scratch_env.h"
#include "ui/dialogs/list_box_ex.h"
#include "ui/dialogs/results_dlg.h"

namespace updrift {
// One release of a completed run, as a row of the data tables.
struct Release {
    std::u16string name, version, id;
};
}  // namespace updrift
// Q_DECLARE_METATYPE has to be used outside any namespace. It registers the vector of releases as
// a metatype so that QTest::addColumn and QFETCH can carry whole row sets through the data table
// of changeAllToEachEntry.
Q_DECLARE_METATYPE(std::vector<updrift::Release>)

namespace updrift {

namespace {

// Each call makes a new shared icon object. A row's icon can therefore match the store entry's
// icon only if both hold the same handle, which is what the row-icon comparison relies on.
IconHandle ProgramIcon() {
    auto icon = std::make_shared<IconImage>();
    icon->resourceId = 150;
    return icon;
}

// Converts by explicit length, so the view needs no terminator and embedded content is kept
// exactly as counted.
QString Q(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// QTest runs init before each private slot and cleanup after it. Every test therefore gets its own
// scratch home, settings file and application object.
class ResultsDialogTest : public QObject {
    Q_OBJECT

private:
    // Created before app_ and reset after it. The application is built and destroyed while the
    // scratch home still exists.
    std::unique_ptr<test::ScratchEnv> env_;
    std::unique_ptr<CUpdriftApp> app_;

    // A completed run that reported these releases, with the hide lists stored as given.
    void CompletedRun(const std::vector<Release>& releases, std::u16string_view hideId = u"",
                      std::u16string_view hideProg = u"") {
        // CompletedRun edits the live settings and then writes them out, so the file,
        // CurrentSettings and whatever the dialog reads all start with the same hide lists.
        AppSettings& current = *app_->CurrentSettings;
        current.HideId = hideId;
        current.HideProg = hideProg;
        SaveSettings(current, current, false, true, app_->ProgramPath.View());
        // A fresh store replaces any store left by an earlier call, so only the given releases
        // appear as rows.
        app_->ProgramStore = std::make_shared<ProgramStore>();
        for (const auto& r : releases) {
            // Each release is first registered as a detected program. Its icon handle is then
            // passed on to the release, so the release and the detected program share one icon
            // object.
            DetectedProgram* detected = PutDetected(*app_->ProgramStore, KIND_REG, r.name,
                                                    u"Vendor", u"0.9", ProgramIcon());
            PutRelease(*app_->ProgramStore, r.name, r.version, r.id, detected->icon);
        }
        // Marks the run as completed. The first test clears this again to show that a filled store
        // alone is not enough.
        app_->ResultsReady = 1;
    }

    // Fills a separate AppSettings through PeekSettings. Tests can then check the stored lists
    // independently of app_->CurrentSettings, which the dialog edits directly.
    std::unique_ptr<AppSettings> Stored() {
        auto stored = std::make_unique<AppSettings>();
        PeekSettings(*stored);
        return stored;
    }

    // Raw file contents. Comparing them before and after an action proves that nothing at all was
    // written.
    std::string SettingsBytes() { return test::ReadFileBytes(env_->SettingsFile()); }

    // Returns the names in the list's display order, which is the store key order rather than
    // insertion order.
    static std::vector<QString> RowNames(const CResultsDlg& dlg) {
        std::vector<QString> names;
        for (int row = 0; row < dlg.ResultsList()->count(); ++row) {
            names.push_back(Q(dlg.ResultsList()->RowRecord(row)->name.View()));
        }
        return names;
    }

private slots:
    // The scratch environment must exist before the application is constructed and before
    // LoadSettings reads from it.
    void init() {
        env_ = std::make_unique<test::ScratchEnv>();
        app_ = std::make_unique<CUpdriftApp>();
        LoadSettings(*app_->CurrentSettings, app_->ProgramPath.View());
    }

    // Reverse of init, so the application is torn down before its scratch home goes away.
    void cleanup() {
        app_.reset();
        env_.reset();
    }

    void beforeAnyCompletedRunOnlyTheHintShows() {
        // A store from a run that has not completed (or was aborted) is not shown.
        CompletedRun({{u"Opera", u"12.0", u"7"}});
        // Cleared after the store is filled. The store still holds a release, but the dialog must
        // ignore it and show only the hint.
        app_->ResultsReady = 0;
        CResultsDlg dlg(*app_);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Updrift Results"));
        QVERIFY(dlg.EmptyText()->isVisible());
        QCOMPARE(dlg.EmptyText()->text(), QStringLiteral("Please scan to load results."));
        QVERIFY(!dlg.ResultsList()->isVisible());
        QVERIFY(!dlg.ChangeAllBox()->isVisible());
        QCOMPARE(dlg.ResultsList()->count(), 0);
        const QLabel* hint = dlg.EmptyText();
        // Centred with integer division. For example, a 400-pixel dialog and a 250-pixel hint give
        // x = 75.
        QCOMPARE(hint->x(), (dlg.width() - hint->width()) / 2);
        // Still centred at another width.
        dlg.resize(dlg.width() + 101, dlg.height());
        QCOMPARE(hint->x(), (dlg.width() - hint->width()) / 2);
    }

    void rowsFollowTheStoreKeyOrderWithTheirInitialChoice() {
        // Names are chosen so that case and the underscore decide the order. "AB" sorts first
        // because 'B' < 'L' in "ALPHA".
        CompletedRun({{u"zeta", u"3.1", u"z1"},
                      {u"Alpha", u"1.0", u"a1"},
                      {u"A_B", u"2.0", u"ab1"},
                      {u"beta", u"2.5", u"b1"},
                      {u"AB", u"9", u"ab2"}},
                     u"|b1|", u"|zeta|beta|");
        CResultsDlg dlg(*app_);
        // isVisibleTo is used because the dialog is never shown in this test.
        QVERIFY(!dlg.EmptyText()->isVisibleTo(&dlg));
        QVERIFY(dlg.ResultsList()->isVisibleTo(&dlg));
        // Keys are the upper-cased names compared unit by unit: "ALPHA" < "A_B" since 'L' < '_'.
        const std::vector<QString> expected = {"AB", "Alpha", "A_B", "beta", "zeta"};
        QCOMPARE(RowNames(dlg), expected);
        const CListBoxEx& list = *dlg.ResultsList();
        QCOMPARE(Q(list.RowRecord(0)->version.View()), QStringLiteral("9"));
        QCOMPARE(Q(list.RowRecord(0)->releaseId.View()), QStringLiteral("ab2"));
        QCOMPARE(list.RowRecord(0)->icon, app_->ProgramStore->reportedReleases.at(u"AB")->icon);
        // Alpha is in neither list, so it is shown. beta's id b1 is in HideId while beta is also
        // in HideProg, and the release list decides. zeta is only in HideProg.
        QCOMPARE(list.RowRecord(1)->choice, ShowAllReleases);
        QCOMPARE(list.RowRecord(3)->choice, HideThisRelease);  // in both lists: release wins
        QCOMPARE(list.RowRecord(4)->choice, HideAllReleases);

        // A caption entry at index 0 is followed by the three choices, so entry i stands for
        // choice i - 1.
        QCOMPARE(dlg.ChangeAllBox()->count(), 4);
        QCOMPARE(dlg.ChangeAllBox()->itemText(0), QStringLiteral("Change all to..."));
        QCOMPARE(dlg.ChangeAllBox()->itemText(1), QStringLiteral("  - Show all releases"));
        QCOMPARE(dlg.ChangeAllBox()->itemText(2), QStringLiteral("  - Hide this release"));
        QCOMPARE(dlg.ChangeAllBox()->itemText(3), QStringLiteral("  - Hide all releases"));
        QCOMPARE(dlg.ChangeAllBox()->currentIndex(), 0);
    }

    void selectedRowGetsTheDropDownAndScrollingHidesIt() {
        std::vector<Release> many;
        // Sixteen programs, "aprog" to "pprog", are enough to give the list a scroll range.
        for (char c = 'a'; c <= 'p'; ++c)
            many.push_back({std::u16string(1, c) + u"prog", u"1", u"i"});
        // Only "cprog" is hidden, and it lands on row 2, the row clicked below.
        CompletedRun(many, u"", u"|cprog|");
        CResultsDlg dlg(*app_);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        CListBoxEx& list = *dlg.ResultsList();
        // The click point lies in row 2 but is shifted left of its centre. The box must still be
        // placed on that row's choice cell.
        const QPoint inRow2 = list.visualItemRect(list.item(2)).center() - QPoint(120, 0);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, inRow2);
        CComboBoxX& box = list.ChoiceBox();
        QVERIFY(box.isVisible());
        QCOMPARE(box.Row(), 2);
        QCOMPARE(box.geometry().topLeft(), list.ChoiceCellRect(2).topLeft());
        // The drop-down index equals the row's choice value, here the hide-all choice stored for
        // "cprog".
        QCOMPARE(box.currentIndex(), int(HideAllReleases));
        // Focus reaches the box through the event loop, so the check is retried rather than made
        // once.
        QTRY_VERIFY(box.hasFocus());

        QVERIFY(list.verticalScrollBar()->maximum() > 0);
        // Scrolling by a page hides the box and detaches it from any row, which Row() reports as
        // -1.
        list.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QVERIFY(box.isHidden());
        QCOMPARE(box.Row(), -1);
    }

    void hideAllFromTheDropDownIsStoredAtOnce() {
        CompletedRun({{u"Opera", u"12.0", u"op12"}, {u"Thunderbird", u"102", u"tb102"}});
        CResultsDlg dlg(*app_);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        CListBoxEx& list = *dlg.ResultsList();
        // Selecting the row in code, without a click, is enough to bring up the drop-down on it.
        list.setCurrentRow(1);
        CComboBoxX& box = list.ChoiceBox();
        QTRY_VERIFY(box.hasFocus());
        // Each key press is saved on its own. The first press moves tb102 into HideId, and the
        // second moves Thunderbird into HideProg and takes tb102 out again, leaving HideId empty.
        QTest::keyClick(&box, Qt::Key_Down);  // "Hide this release"
        QTest::keyClick(&box, Qt::Key_Down);  // "Hide all releases"
        QCOMPARE(Stored()->HideProg.View(), std::u16string_view(u"|Thunderbird|"));
        QCOMPARE(Stored()->HideId.View(), std::u16string_view(u""));
        QCOMPARE(app_->CurrentSettings->HideProg.View(), std::u16string_view(u"|Thunderbird|"));
        QCOMPARE(list.RowRecord(1)->choice, HideAllReleases);
        // Proves the value reached the settings file on disk, not just the AppSettings copies.
        QVERIFY(SettingsBytes().find("HideProg") != std::string::npos);
    }

    void rowChoiceEditsAndSavesTheLists() {
        struct Case {
            const char* label;
            std::u16string hideId, hideProg;
            int choice;
            std::u16string expectedId, expectedProg;
        };
        const std::vector<Case> cases = {
            {"hide all -> hide this", u"", u"|Opera|", HideThisRelease, u"|op12|", u""},
            {"hide this -> hide all", u"|x|op12|", u"|Other|", HideAllReleases, u"|x|",
             u"|Other|Opera|"},
            {"only entry back to show all", u"|op12|", u"", ShowAllReleases, u"", u""},
            {"show all keeps other programs", u"|x|", u"|Opera|Other|", ShowAllReleases, u"|x|",
             u"|Other|"},
        };
        // Each case gets a fresh scratch home, so cases cannot see each other's saved lists.
        for (const auto& c : cases) {
            cleanup();
            init();
            CompletedRun({{u"Opera", u"12.0", u"op12"}}, c.hideId, c.hideProg);
            CResultsDlg dlg(*app_);
            // OnResultChoice returns 1 when it handled the row. Both EditSettings and
            // CurrentSettings are then expected to carry the new lists, as is the stored file.
            QCOMPARE(dlg.OnResultChoice(0, c.choice), 1);
            const std::string label = c.label;
            QVERIFY2(app_->EditSettings->HideId.View() == c.expectedId, label.c_str());
            QVERIFY2(app_->EditSettings->HideProg.View() == c.expectedProg, label.c_str());
            QVERIFY2(app_->CurrentSettings->HideId.View() == c.expectedId, label.c_str());
            QVERIFY2(app_->CurrentSettings->HideProg.View() == c.expectedProg, label.c_str());
            const auto stored = Stored();
            QVERIFY2(stored->HideId.View() == c.expectedId, label.c_str());
            QVERIFY2(stored->HideProg.View() == c.expectedProg, label.c_str());
            QCOMPARE(dlg.ResultsList()->RowRecord(0)->choice, c.choice);
        }
    }

    void choicesForNoRowChangeNothing() {
        CompletedRun({{u"Opera", u"12.0", u"op12"}}, u"|op12|", u"");
        CResultsDlg dlg(*app_);
        const std::string before = SettingsBytes();
        // Row -1, row 1 (past the single row) and choice 5 (outside the three choices) are each
        // refused with 0 and leave the lists and the row untouched.
        QCOMPARE(dlg.OnResultChoice(-1, ShowAllReleases), 0);
        QCOMPARE(dlg.OnResultChoice(1, ShowAllReleases), 0);
        QCOMPARE(dlg.OnResultChoice(0, 5), 0);
        QCOMPARE(app_->CurrentSettings->HideId.View(), std::u16string_view(u"|op12|"));
        QCOMPARE(dlg.ResultsList()->RowRecord(0)->choice, HideThisRelease);
        // A choice that leaves the lists as they are writes nothing.
        QCOMPARE(dlg.OnResultChoice(0, HideThisRelease), 1);
        QCOMPARE(SettingsBytes(), before);
    }

    void changeAllToEachEntry_data() {
        QTest::addColumn<std::vector<Release>>("rows");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("expectedId");
        QTest::addColumn<QString>("expectedProg");
        // Gimp has no release id, and "gone" and "Absent" belong to programs that are not shown.
        const std::vector<Release> rows = {
            {u"Opera", u"12", u"op12"}, {u"Gimp", u"2.10", u""}, {u"Vlc", u"3", u"v3"}};
        const std::vector<Release> noIds = {{u"Opera", u"12", u""}, {u"Vlc", u"3", u""}};
        // Stored beforehand: entries of the shown programs and of one that is not shown.
        QTest::newRow("caption") << rows << 0 << "|gone|v3|"
                                 << "|Absent|Opera|";
        // Showing all clears entries of unshown programs too, leaving both lists empty.
        QTest::newRow("show all") << rows << 1 << ""
                                  << "";
        // Ids op12 and v3 are listed, and Gimp's empty id adds nothing. HideProg is emptied,
        // including Absent.
        QTest::newRow("hide this") << rows << 2 << "|op12|v3|"
                                   << "";
        // Every shown program is listed in row order, and the stale HideId entries are dropped.
        QTest::newRow("hide all") << rows << 3 << ""
                                  << "|Gimp|Opera|Vlc|";
        // With no ids to list, HideId is expected to become a single separator.
        QTest::newRow("hide this, no ids") << noIds << 2 << "|"
                                           << "";
        // With no rows, both entries that modify the lists leave them empty.
        QTest::newRow("hide this, no rows") << std::vector<Release>{} << 2 << ""
                                            << "";
        QTest::newRow("hide all, no rows") << std::vector<Release>{} << 3 << ""
                                           << "";
    }

    void changeAllToEachEntry() {
        QFETCH(std::vector<Release>, rows);
        QFETCH(int, entry);
        QFETCH(QString, expectedId);
        QFETCH(QString, expectedProg);
        CompletedRun(rows, u"|gone|v3|", u"|Absent|Opera|");
        CResultsDlg dlg(*app_);
        // Captures each row's choice so that the caption case can be checked against it.
        const std::vector<std::int32_t> before = [&] {
            std::vector<std::int32_t> choices;
            for (int row = 0; row < dlg.ResultsList()->count(); ++row)
                choices.push_back(dlg.ResultsList()->RowRecord(row)->choice);
            return choices;
        }();

        // Setting the index programmatically triggers the same handling as a user pick.
        dlg.ChangeAllBox()->setCurrentIndex(entry);

        // The box returns to its caption after every pick, so the same entry can be chosen again.
        QCOMPARE(dlg.ChangeAllBox()->currentIndex(), 0);
        QCOMPARE(Q(app_->CurrentSettings->HideId.View()), expectedId);
        QCOMPARE(Q(app_->CurrentSettings->HideProg.View()), expectedProg);
        const auto stored = Stored();
        QCOMPARE(Q(stored->HideId.View()), expectedId);
        QCOMPARE(Q(stored->HideProg.View()), expectedProg);
        for (int row = 0; row < dlg.ResultsList()->count(); ++row) {
            // Entry 0 keeps each row's earlier choice. Otherwise every row takes entry - 1; for
            // example, entry 3 ("hide all") gives choice 2.
            const int expected = entry == 0 ? before[row] : entry - 1;
            QCOMPARE(dlg.ResultsList()->RowRecord(row)->choice, expected);
        }
    }

    void aRunThatCompletesMeanwhileKeepsItsResults() {
        CompletedRun({{u"Opera", u"12.0", u"op12"}});
        app_->CurrentSettings->ResultUrl = u"http://127.0.0.1:8480/updrift/r/1";
        app_->CurrentSettings->NewUpdates = u"1";
        // The dialog opens while the first run's result values are current.
        CResultsDlg dlg(*app_);
        // A later run ends while the dialog is open.
        app_->CurrentSettings->ResultUrl = u"http://127.0.0.1:8480/updrift/r/2";
        app_->CurrentSettings->NewUpdates = u"4";
        app_->CurrentSettings->BetaUpdates = u"2";
        // Saving the hide list must keep the values the later run wrote, not the ones current when
        // the dialog opened.
        QCOMPARE(dlg.OnResultChoice(0, HideAllReleases), 1);
        QCOMPARE(app_->CurrentSettings->HideProg.View(), std::u16string_view(u"|Opera|"));
        QCOMPARE(app_->CurrentSettings->ResultUrl.View(),
                 std::u16string_view(u"http://127.0.0.1:8480/updrift/r/2"));
        QCOMPARE(app_->CurrentSettings->NewUpdates.View(), std::u16string_view(u"4"));
        QCOMPARE(app_->CurrentSettings->BetaUpdates.View(), std::u16string_view(u"2"));
    }

    void minimumSizeIsTheOpeningSize() {
        CompletedRun({{u"Opera", u"12.0", u"op12"}});
        CResultsDlg dlg(*app_);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QSize opening = dlg.size();
        // The minimum size is taken from the size at which the dialog first appears.
        QCOMPARE(dlg.MinimumWindowSize(), opening);
        // Dragging an edge inwards past the opening size.
        dlg.resize(opening.width() - 120, opening.height());
        QCOMPARE(dlg.size(), opening);
        dlg.resize(opening.width(), opening.height() - 60);
        QCOMPARE(dlg.size(), opening);
        dlg.resize(40, 30);
        QCOMPARE(dlg.size(), opening);
        // Growing is not limited, and the size grows by exactly the 50 by 20 asked for.
        dlg.resize(opening.width() + 50, opening.height() + 20);
        QCOMPARE(dlg.size(), opening + QSize(50, 20));
    }

    void maximisingKeepsTheControlsAnchored() {
        CompletedRun({{u"Opera", u"12.0", u"op12"}});
        CResultsDlg dlg(*app_);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QSize opening = dlg.size();
        const QRect list = dlg.ResultsList()->geometry();
        const QRect close = dlg.CloseButton()->geometry();
        const QRect changeAll = dlg.ChangeAllBox()->geometry();
        const QRect status = dlg.StatusBar()->geometry();
        QVERIFY(dlg.StatusBar()->isSizeGripEnabled());
        const auto* grip = dlg.StatusBar()->findChild<QSizeGrip*>();
        QVERIFY(grip && grip->isVisible());
        QVERIFY(dlg.StatusBar()->currentMessage().isEmpty());
        // The status bar is 22 pixels high, sits on the bottom edge and spans the full width.
        QCOMPARE(status.height(), 22);
        QCOMPARE(status.bottom(), opening.height() - 1);
        QCOMPARE(status.width(), opening.width());

        dlg.showMaximized();
        // Maximising completes asynchronously, so the check is retried until both dimensions have
        // grown.
        QTRY_VERIFY(dlg.width() > opening.width() && dlg.height() > opening.height());
        const QSize now = dlg.size();
        const QSize grown = now - opening;
        // The Close button follows the bottom-right corner, and the change-all box follows only
        // the bottom edge. The list stretches in both directions, and the status bar moves down
        // and widens. For example, growth of 300 by 200 shifts Close by (300, 200).
        QCOMPARE(dlg.CloseButton()->geometry(), close.translated(grown.width(), grown.height()));
        QCOMPARE(dlg.ChangeAllBox()->geometry(), changeAll.translated(0, grown.height()));
        QCOMPARE(dlg.ResultsList()->geometry(), list.adjusted(0, 0, grown.width(), grown.height()));
        QCOMPARE(dlg.StatusBar()->geometry(),
                 status.adjusted(0, grown.height(), grown.width(), grown.height()));
        // The right margin of the Close button stays the same after maximising.
        QCOMPARE(now.width() - (dlg.CloseButton()->x() + dlg.CloseButton()->width()),
                 opening.width() - (close.x() + close.width()));
    }

    void closeEndsTheDialogWithoutSaving() {
        // A non-empty stored list makes the file contents meaningful to compare.
        CompletedRun({{u"Opera", u"12.0", u"op12"}}, u"|op12|");
        CResultsDlg dlg(*app_);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const std::string before = SettingsBytes();
        QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        // Result 0 means the dialog ended as rejected, and the file is compared to prove no save
        // happened.
        QCOMPARE(dlg.result(), 0);
        QCOMPARE(SettingsBytes(), before);
    }
};

}  // namespace updrift

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class lives in this source file.
QTEST_MAIN(updrift::ResultsDialogTest)
#include "results_dlg_test.moc"
