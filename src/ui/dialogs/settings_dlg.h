// The settings dialog: browser, result options, closing when nothing is found and the start
// with the desktop session, on three pages. The pages edit the options half of EditSettings;
// OK saves it when anything differs from CurrentSettings, Cancel and Escape drop it.
#pragma once

#include <QDialog>

class QPushButton;

namespace updrift {

struct CUpdriftApp;
class CSettingsTabCtrl;

// The main window's command that opens the results dialog.
inline constexpr int kCommandCustomizeResults = 32772;

class CSettingsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 129;

    CSettingsDlg(CUpdriftApp& app, QWidget* parent = nullptr);

    CSettingsTabCtrl* Tabs() const { return tabs_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

signals:
    // Command 32772 for the main window, raised by "Customize Results...". Connect it directly:
    // the dialog waits in the emit until the results dialog has closed.
    void customizeResultsRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnOk();

    CUpdriftApp& app_;
    CSettingsTabCtrl* tabs_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace updrift
