/*
 * Builds the results dialog from dialog-unit geometry and fills the list from the store's reported
 * releases. Each row's first choice comes from the hide lists in EditSettings. A row's drop-down
 * or the change-all box edits those lists and saves them at once through SaveIfChanged, which
 * compares them with CurrentSettings. Controls keep their edge distances, measured once, on every
 * resize.
 */
#include "ui/dialogs/results_dlg.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/hide_list.h"
#include "app/updrift_app.h"
#include "detection/program_store.h"
#include "ui/dialogs/dialog_unit_scale.h"
#include "ui/dialogs/list_box_ex.h"
#include "ui/dialogs/row_icon.h"

namespace updrift {

namespace {

constexpr int kStatusBarHeight = 22;

// Right and bottom are measured from the far edges: a control at x 16, 100 pixels wide, in a
// 400-pixel client gives right = 16 + 100 - 400 = -284.
ControlAnchor MeasureAnchor(const QWidget* control, const QSize& client) {
    const QRect r = control->geometry();
    return {r.x(), r.y(), r.x() + r.width() - client.width(), r.y() + r.height() - client.height()};
}

AppSettings& Ensure(std::unique_ptr<AppSettings>& settings) {
    // Both settings objects exist after the constructor, so FillRows and the handlers dereference
    // them without a check.
    if (!settings)
        settings = std::make_unique<AppSettings>();
    return *settings;
}

}  // namespace

CResultsDlg::CResultsDlg(CUpdriftApp& app, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      app_(app) {
    setWindowTitle(QStringLiteral("Updrift Results"));
    setFont(DialogFont());
    setWindowIcon(ApplicationIcon());
    BuildControls();

    AppSettings& current = Ensure(app_.CurrentSettings);
    AppSettings& edit = Ensure(app_.EditSettings);
    // Edits start from a copy of the current settings, so SaveIfChanged can tell what a choice
    // changed.
    edit.CopyResultsFrom(current);

    if (app_.ResultsReady)
        FillRows();

    // Index 0 is only a caption; indexes 1 to 3 stand for row choices 0 to 2.
    changeAll_->addItems(
        {QStringLiteral("Change all to..."), QStringLiteral("  - Show all releases"),
         QStringLiteral("  - Hide this release"), QStringLiteral("  - Hide all releases")});
    changeAll_->setCurrentIndex(0);
    // The box is connected after its index is set, so filling it never calls OnChangeAll.
    connect(changeAll_, &QComboBox::currentIndexChanged, this, &CResultsDlg::OnChangeAll);

    // The size that BuildControls set becomes the smallest the window may take.
    minimumSize_ = size();
    setMinimumSize(minimumSize_);

    statusBar_ = new QStatusBar(this);
    statusBar_->setSizeGripEnabled(true);
    statusBar_->setMinimumHeight(kStatusBarHeight);
    // The status bar is placed along the bottom before the anchors are measured, so its anchor
    // keeps it there.
    statusBar_->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
    statusBar_->clearMessage();

    // Anchors are measured once, from the layout as built; from here on anchored_ lets
    // LayoutControls move controls.
    const QSize client = size();
    listAnchor_ = MeasureAnchor(list_, client);
    changeAllAnchor_ = MeasureAnchor(changeAll_, client);
    closeAnchor_ = MeasureAnchor(close_, client);
    statusBarAnchor_ = MeasureAnchor(statusBar_, client);
    anchored_ = true;

    LayoutControls(client);

    // Without results, the list and the change-all box are hidden and the prompt is shown instead.
    const bool ready = app_.ResultsReady != 0;
    list_->setVisible(ready);
    changeAll_->setVisible(ready);
    emptyText_->setVisible(!ready);
}

void CResultsDlg::BuildControls() {
    const DialogUnitScale units(font());
    // With baseX 7 and a font height of 15, this gives 355*7/4 ≈ 621 by 182*15/8 ≈ 341 pixels.
    resize(units.X(355), units.Y(182));

    list_ = new CListBoxEx(this);
    list_->setGeometry(units.Rect(8, 8, 339, 135));

    close_ = new QPushButton(QStringLiteral("Close"), this);
    close_->setGeometry(units.Rect(297, 148, 50, 14));
    // Closing saves nothing, because each choice was saved when it was made.
    connect(close_, &QPushButton::clicked, this, [this] { done(0); });

    changeAll_ = new QComboBox(this);
    changeAll_->setGeometry(units.X(8), units.Y(148), units.X(120),
                            changeAll_->sizeHint().height());

    emptyText_ = new QLabel(QStringLiteral("Please scan to load results."), this);
    emptyText_->setGeometry(units.Rect(125, 43, 129, 8));
    emptyText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    emptyText_->hide();

    // Tab order as the controls were laid out.
    setTabOrder(list_, close_);
    setTabOrder(close_, changeAll_);
}

void CResultsDlg::FillRows() {
    // Without a store, the list stays empty.
    if (!app_.ProgramStore)
        return;
    const AppSettings& edit = *app_.EditSettings;
    // Rows follow the iteration order of reportedReleases; null entries get no row.
    for (const auto& [key, release] : app_.ProgramStore->reportedReleases) {
        if (!release)
            continue;
        const RowChoice choice =
            InitialRowChoice(edit.HideId.View(), edit.HideProg.View(), release->releaseId.View(),
                             release->productName.View());
        list_->AddRow(release->productName.View(), release->version.View(),
                      release->releaseId.View(), release->icon, choice);
    }
}

int CResultsDlg::OnResultChoice(int row, int choice) {
    // Refuses detached rows (-1), rows without a record and choices outside the enum; the answer 0
    // tells the sender nothing was handled.
    if (row < 0)
        return 0;
    const ResultRow* record = list_->RowRecord(row);
    if (!record)
        return 0;
    if (choice < ShowAllReleases || choice > HideAllReleases)
        return 0;

    AppSettings& edit = *app_.EditSettings;
    // The lists are copied into std::u16string so ApplyRowChoice can edit them, then stored back.
    std::u16string hideId = edit.HideId.Str();
    std::u16string hideProg = edit.HideProg.Str();
    ApplyRowChoice(hideId, hideProg, record->releaseId.View(), record->name.View(), choice);
    edit.HideId = hideId;
    edit.HideProg = hideProg;
    // The save comes before the row repaints, so the row shows only a choice already handed over.
    SaveIfChanged();

    list_->SetRowChoice(row, choice);
    return 1;
}

void CResultsDlg::OnChangeAll(int index) {
    if (index == 0)
        return;
    if (index >= 1 && index <= 3) {
        AppSettings& edit = *app_.EditSettings;
        // Both lists are rebuilt from scratch: index 1 leaves both empty, 2 hides every listed
        // release id, and 3 hides every listed program name.
        edit.HideId.Clear();
        edit.HideProg.Clear();
        std::vector<std::u16string> ids, names;
        for (int row = 0; row < list_->count(); ++row) {
            if (const ResultRow* record = list_->RowRecord(row)) {
                ids.push_back(record->releaseId.Str());
                names.push_back(record->name.Str());
            }
        }
        if (index == 2)
            edit.HideId = BuildHideList(ids);
        if (index == 3)
            edit.HideProg = BuildHideList(names);
        SaveIfChanged();
        // index - 1 is the row choice: "Hide this release" at index 2 becomes choice 1.
        list_->SetRowChoice(-1, index - 1);
    }
    // The box goes back to its caption with signals blocked, so the reset does not re-enter
    // OnChangeAll.
    const QSignalBlocker quiet(changeAll_);
    changeAll_->setCurrentIndex(0);
}

void CResultsDlg::SaveIfChanged() {
    AppSettings& current = *app_.CurrentSettings;
    AppSettings& edit = *app_.EditSettings;
    // Only the hide lists are this dialog's to hand over: a run that completed while it was open
    // owns the results address and counts, which the copy taken at opening would turn back.
    edit.ResultUrl = current.ResultUrl;
    edit.NewUpdates = current.NewUpdates;
    edit.BetaUpdates = current.BetaUpdates;
    // Nothing is written when neither hide list differs from the current settings.
    if (edit.HideId == current.HideId && edit.HideProg == current.HideProg)
        return;
    SaveSettings(current, edit, false, true, app_.ProgramPath.View());
}

void CResultsDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutControls(event->size());
}

void CResultsDlg::LayoutControls(const QSize& client) {
    // Resize events that arrive before the anchors are measured, such as the one from resize() in
    // BuildControls, are ignored.
    if (!anchored_)
        return;
    const int cx = client.width();
    const int cy = client.height();
    const auto& l = listAnchor_;
    // The list stretches both ways: a right anchor of -8 in an 800-pixel client puts its right
    // edge at 792.
    list_->setGeometry(l.left, l.top, cx + l.right - l.left, cy + l.bottom - l.top);
    const auto& c = changeAllAnchor_;
    // The change-all box keeps its x and follows only the bottom edge; the close button follows
    // both the bottom and the right edges.
    changeAll_->move(changeAll_->x(), cy + c.bottom - changeAll_->height());
    const auto& b = closeAnchor_;
    close_->move(cx + b.right - close_->width(), cy + b.bottom - close_->height());
    const auto& s = statusBarAnchor_;
    statusBar_->setGeometry(statusBar_->x(), cy + s.bottom - statusBar_->height(),
                            cx + s.right - s.left, statusBar_->height());
    statusBar_->update();
    // The prompt is centred horizontally and keeps its vertical position.
    emptyText_->move((cx - emptyText_->width()) / 2, emptyText_->y());
}

}  // namespace updrift
