/*
 * Builds the settings dialog at a fixed size measured in dialog units, with the three-page tab
 * control and the OK and Cancel buttons, and relays the results page's customize request. The
 * constructor makes sure both settings objects exist and copies the current options into
 * EditSettings before the pages are created. The pages read CurrentSettings and write
 * EditSettings. OK takes the command box's text into EditSettings, saves only when an option
 * differs, then accepts.
 */
#include "ui/dialogs/settings_dlg.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>

#include "app/app_settings.h"
#include "app/updrift_app.h"
#include "ui/dialogs/dialog_unit_scale.h"
#include "ui/dialogs/settings_pages.h"
#include "ui/dialogs/settings_tab_ctrl.h"

namespace updrift {

namespace {

// The command box's text is kept to this many characters, room enough for the stored value.
constexpr qsizetype kCustomBrowserChars = 1021;

bool OptionsDiffer(const AppSettings& a, const AppSettings& b) {
    return a.Language != b.Language || a.BrowserMode != b.BrowserMode ||
           !(a.CustomBrowser == b.CustomBrowser) || a.ShowAll != b.ShowAll ||
           a.HideBeta != b.HideBeta || a.ShowDetail != b.ShowDetail ||
           a.CloseNoFound != b.CloseNoFound || a.AutoStart != b.AutoStart;
}

}  // namespace

// Tool plus the title, system-menu and close hints gives a small window with only a close button.
CSettingsDlg::CSettingsDlg(CUpdriftApp& app, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      app_(app) {
    setWindowTitle(QStringLiteral("Settings"));
    setFont(DialogFont());
    // The scale is built after setFont, so every unit below is measured in the dialog's own font.
    const DialogUnitScale units(font());
    setFixedSize(units.X(304), units.Y(179));

    tabs_ = new CSettingsTabCtrl(this);
    tabs_->setGeometry(units.Rect(8, 8, 288, 143));
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setGeometry(units.Rect(189, 157, 50, 14));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setGeometry(units.Rect(246, 157, 50, 14));
    // With autoDefault off no button becomes default, so Enter reaches keyPressEvent instead of
    // being consumed by a button.
    for (QPushButton* button : {ok_, cancel_}) button->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &CSettingsDlg::OnOk);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // OnOk dereferences both pointers, so both must exist before any button can be pressed.
    if (!app_.CurrentSettings)
        app_.CurrentSettings = std::make_unique<AppSettings>();
    if (!app_.EditSettings)
        app_.EditSettings = std::make_unique<AppSettings>();
    app_.EditSettings->CopyOptionsFrom(*app_.CurrentSettings);

    tabs_->addTab(QStringLiteral("General"));
    tabs_->addTab(QStringLiteral("Results"));
    tabs_->addTab(QStringLiteral("Advanced"));
    // The tabs must be added first: CreatePages sizes the pages from the first tab's rectangle.
    tabs_->CreatePages(app_);
    connect(tabs_->ResultsPage(), &CTabResultsDlg::customizeResultsRequested, this,
            &CSettingsDlg::customizeResultsRequested);

    setTabOrder(tabs_, ok_);
    setTabOrder(ok_, cancel_);
}

void CSettingsDlg::OnOk() {
    AppSettings& current = *app_.CurrentSettings;
    AppSettings& edit = *app_.EditSettings;
    // Whatever the box shows is kept, whichever browser is chosen.
    const QString command =
        tabs_->ResultsPage()->CommandBox()->currentText().left(kCustomBrowserChars);
    // The view points into command's UTF-16 buffer and is used only for this assignment, while
    // command is still alive.
    edit.CustomBrowser = std::u16string_view(reinterpret_cast<const char16_t*>(command.utf16()),
                                             static_cast<std::size_t>(command.size()));
    // When nothing differs, OK writes nothing but still closes with accept.
    if (OptionsDiffer(edit, current)) {
        SaveSettings(current, edit, true, false, app_.ProgramPath.View());
    }
    accept();
}

void CSettingsDlg::keyPressEvent(QKeyEvent* event) {
    // Enter confirms a focused button; anywhere else it must not end the dialog and drop what the
    // user has just chosen or typed.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter clicks a focused OK or Cancel button. On a tab, box or check box it is swallowed.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        event->accept();
        return;
    }
    // Every other key, Escape included, goes to QDialog, which rejects on Escape.
    QDialog::keyPressEvent(event);
}

}  // namespace updrift
