/*
 * Builds the three settings pages by placing each control at dialog-unit coordinates. Controls are
 * filled from CurrentSettings, and each control's clicked signal writes its field in EditSettings.
 * Current and Edit create the settings objects on demand, so a page can be built before the dialog
 * has made them. Check-box fields are stored as 1 or 0 through Flag and read back by comparing
 * with 1. The results page fills its command box from the preset and installed browser commands
 * and selects the stored one. It also forwards the Customize Results click as its own signal.
 */
#include "ui/dialogs/settings_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/updrift_app.h"
#include "ui/dialogs/browser_presets.h"
#include "ui/dialogs/dialog_unit_scale.h"

namespace updrift {

namespace {

// The length is passed explicitly, so the view needs no terminating zero.
QString Q(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

AppSettings& Current(CUpdriftApp& app) {
    if (!app.CurrentSettings)
        app.CurrentSettings = std::make_unique<AppSettings>();
    return *app.CurrentSettings;
}

AppSettings& Edit(CUpdriftApp& app) {
    if (!app.EditSettings)
        app.EditSettings = std::make_unique<AppSettings>();
    return *app.EditSettings;
}

// A group frame drawn behind the controls that follow it; they stay the page's children so the
// page's unit layout places them.
QGroupBox* AddGroup(QWidget* page, const DialogUnitScale& units, const QString& title, int x, int y,
                    int width, int height) {
    auto* group = new QGroupBox(title, page);
    group->setGeometry(units.Rect(x, y, width, height));
    // lower() moves the frame to the bottom of the stacking order, so it never covers the controls
    // placed over it.
    group->lower();
    return group;
}

template <typename Control>
Control* Place(Control* control, const DialogUnitScale& units, int x, int y, int width,
               int height) {
    // The control is returned so that creation, placement and assignment fit in one expression.
    control->setGeometry(units.Rect(x, y, width, height));
    return control;
}

// Readers test for == 1, so any stored value other than 1 shows as unchecked.
std::uint32_t Flag(bool checked) {
    return checked ? 1 : 0;
}

}  // namespace

// No signal is connected, so this page writes nothing into EditSettings.
CTabGeneralDlg::CTabGeneralDlg(CUpdriftApp&, QWidget* parent) : QWidget(parent) {
    const DialogUnitScale units(font());
    resize(units.X(286), units.Y(128));
    AddGroup(this, units, QStringLiteral("Interface"), 6, 4, 274, 35);
    Place(new QLabel(QStringLiteral("Language"), this), units, 15, 20, 34, 8);
    language_ = new QComboBox(this);
    // The height comes from sizeHint rather than dialog units, so the box keeps its style's
    // natural height. The command box on the results page does the same.
    language_->setGeometry(units.X(55), units.Y(18), units.X(100), language_->sizeHint().height());
    language_->addItem(QStringLiteral("English"));
    language_->setCurrentIndex(0);
}

CTabResultsDlg::CTabResultsDlg(CUpdriftApp& app, QWidget* parent) : QWidget(parent), app_(app) {
    const AppSettings& current = Current(app_);
    const DialogUnitScale units(font());
    resize(units.X(286), units.Y(128));

    Place(new QLabel(QStringLiteral("Open results in:"), this), units, 15, 7, 66, 8);
    defaultBrowser_ =
        Place(new QRadioButton(QStringLiteral("Default Browser"), this), units, 89, 6, 175, 10);
    customBrowser_ =
        Place(new QRadioButton(QStringLiteral("Custom Browser"), this), units, 89, 18, 175, 10);
    command_ = new QComboBox(this);
    command_->setEditable(true);
    // With NoInsert, typed text stays as edit text and is never added to the list. The list holds
    // only preset and installed commands.
    command_->setInsertPolicy(QComboBox::NoInsert);
    command_->setGeometry(units.X(99), units.Y(31), units.X(173), command_->sizeHint().height());
    AddGroup(this, units, QStringLiteral("Result options"), 6, 48, 274, 74);
    showAll_ =
        Place(new QCheckBox(
                  QStringLiteral("Show all programs, not just the ones that need updating"), this),
              units, 16, 60, 256, 10);
    hideBeta_ =
        Place(new QCheckBox(QStringLiteral("Hide beta versions"), this), units, 16, 74, 256, 10);
    showDetail_ = Place(new QCheckBox(QStringLiteral("Show detailed program info"), this), units,
                        16, 88, 256, 10);
    customizeResults_ = Place(new QPushButton(QStringLiteral("Customize Results..."), this), units,
                              15, 101, 89, 14);
    customizeResults_->setAutoDefault(false);

    // Any nonzero BrowserMode counts as custom. The click handlers write only 0 or 1.
    const bool custom = current.BrowserMode != 0;
    defaultBrowser_->setChecked(!custom);
    customBrowser_->setChecked(custom);
    command_->setEnabled(custom);

    // Presets come first and installed commands follow. The box is filled in the same order, so an
    // index into commands is also a box index.
    std::vector<std::u16string> commands = BrowserPresetCommands();
    for (auto& installed : InstalledBrowserCommands()) commands.push_back(std::move(installed));
    for (const auto& command : commands) command_->addItem(Q(command));
    // A match selects that entry. A nonempty command with no match clears the selection and shows
    // the text. An empty command selects the first entry.
    const int match = FindBrowserCommand(commands, current.CustomBrowser.View());
    if (match >= 0) {
        command_->setCurrentIndex(match);
    } else if (!current.CustomBrowser.Empty()) {
        command_->setCurrentIndex(-1);
        command_->setEditText(Q(current.CustomBrowser.View()));
    } else {
        command_->setCurrentIndex(0);
    }

    showAll_->setChecked(current.ShowAll == 1);
    hideBeta_->setChecked(current.HideBeta == 1);
    showDetail_->setChecked(current.ShowDetail == 1);

    // clicked fires only on user action, not on the setChecked calls above, so filling the page
    // writes nothing into EditSettings.
    connect(defaultBrowser_, &QRadioButton::clicked, this, &CTabResultsDlg::OnDefaultBrowser);
    connect(customBrowser_, &QRadioButton::clicked, this, &CTabResultsDlg::OnCustomBrowser);
    connect(showAll_, &QCheckBox::clicked, this,
            [this](bool checked) { Edit(app_).ShowAll = Flag(checked); });
    connect(hideBeta_, &QCheckBox::clicked, this,
            [this](bool checked) { Edit(app_).HideBeta = Flag(checked); });
    connect(showDetail_, &QCheckBox::clicked, this,
            [this](bool checked) { Edit(app_).ShowDetail = Flag(checked); });
    connect(customizeResults_, &QPushButton::clicked, this,
            &CTabResultsDlg::customizeResultsRequested);
}

void CTabResultsDlg::OnDefaultBrowser() {
    Edit(app_).BrowserMode = 0;
    defaultBrowser_->setChecked(true);
    customBrowser_->setChecked(false);
    command_->setEnabled(false);
}

// Selecting the custom browser enables the command box and focuses it, so the user can type a
// command at once.
void CTabResultsDlg::OnCustomBrowser() {
    Edit(app_).BrowserMode = 1;
    defaultBrowser_->setChecked(false);
    customBrowser_->setChecked(true);
    command_->setEnabled(true);
    command_->setFocus(Qt::OtherFocusReason);
}

CTabAdvancedDlg::CTabAdvancedDlg(CUpdriftApp& app, QWidget* parent) : QWidget(parent), app_(app) {
    const AppSettings& current = Current(app_);
    const DialogUnitScale units(font());
    resize(units.X(286), units.Y(128));
    AddGroup(this, units, QStringLiteral("System Tray"), 6, 4, 274, 45);
    closeNoFound_ =
        Place(new QCheckBox(QStringLiteral("Close program if no updates are found"), this), units,
              15, 16, 257, 10);
    autoStart_ = Place(new QCheckBox(QStringLiteral("Run Updrift when Windows starts"), this),
                       units, 15, 30, 257, 10);
    closeNoFound_->setChecked(current.CloseNoFound == 1);
    autoStart_->setChecked(current.AutoStart == 1);

    connect(closeNoFound_, &QCheckBox::clicked, this,
            [this](bool checked) { Edit(app_).CloseNoFound = Flag(checked); });
    connect(autoStart_, &QCheckBox::clicked, this, &CTabAdvancedDlg::OnAutoStart);
}

// The field is written before the notice. Unchecking stores 0 and shows no notice.
void CTabAdvancedDlg::OnAutoStart(bool checked) {
    Edit(app_).AutoStart = Flag(checked);
    if (!checked)
        return;
    // Only a notice: the autostart entry itself is written by OK.
    QMessageBox notice(QMessageBox::Information, QStringLiteral("Updrift"),
                       QStringLiteral("Some Anti-Virus software or security software may promote "
                                      "security warning and disallow the action.\n"
                                      "Just ignore the warning, and allow the setting action."),
                       QMessageBox::Ok, this);
    // exec() is modal, so the click handler returns only after the notice is closed.
    notice.exec();
}

}  // namespace updrift
