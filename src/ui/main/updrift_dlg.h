// The main window: a frameless skinned dialog with the logo, the status line, the run animation
// and the command buttons. It owns the tracking run (through RunController), the tray icon with
// its menu, and the new-version balloon of a background start.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <functional>
#include <memory>

#include "ui/main/tray_host.h"

class QLabel;
class QMenu;
class QAction;
class QMovie;

namespace updrift {

struct CUpdriftApp;
class RunController;
class FlatButton;
class FaceButton;
class UpdateBalloon;

class CUpdriftDlg : public QDialog {
    Q_OBJECT
public:
    // tray: the notification-area icon; the desktop's own when none is given.
    explicit CUpdriftDlg(CUpdriftApp& app, std::unique_ptr<TrayHost> tray = nullptr,
                         QWidget* parent = nullptr);
    ~CUpdriftDlg() override;

    // How the window shows now.
    QString StatusText() const;
    bool ScanNowVisible() const;
    bool StopNowVisible() const;
    bool AnimationRunning() const;
    int AnimationFrame() const;
    QString TrayTip() const { return trayTip_; }
    RunController& Runs() { return *runs_; }
    // The child control of a control id (1005, 1006, 1013, 1025 to 1029), or null.
    QWidget* Control(int id) const;
    QMenu* TrayMenu() const { return trayMenu_; }
    QAction* TrayAction(int commandId) const;
    UpdateBalloon* Balloon() const { return balloon_; }
    bool SettingsOpen() const { return settingsOpen_; }
    bool ResultsOpen() const { return resultsOpen_; }

    // The results and settings dialogs, run modally by the commands (CResultsDlg and
    // CSettingsDlg unless replaced). Empty: nothing opens.
    std::function<void()> runResultsDialog;
    std::function<void()> runSettingsDialog;

public slots:
    // A progress code: status line, buttons, animation, tray, and the run itself.
    void OnScanProgress(int code, long detail = 0);
    // A command of the window or of the tray menu, by id.
    void OnCommand(int id);
    void OnScanNow();
    void OnStopNow();
    void OnSettings();
    void OnViewResults();
    void OnCustomizeResults();
    // Shows the window, restored and in front; centred when it lies off-screen. Nothing while
    // a newer version is offered.
    void RestoreFromTray();
    // A second start asks the window to show itself. Returns 1.
    int OnRestoreInstance();
    void OnTrayNotify(TrayEvent event);
    // The new-version balloon, once per program run.
    void ShowUpdateNotification();
    // A link of the new-version balloon: opens the new version for "IDC_BTN_YES", and ends the
    // program. 0 when ignored because another link is being handled, else 1.
    int OnNotifyLink(const QString& msg);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildControls();
    void ShowRunning(bool running);
    void SetAnimationRunning(bool running);
    void ResetTrayTip();
    void ShowTrayBalloon(const QString& title, const QString& text);
    void OpenPage(const QString& address);
    void OnStartupTimer();
    void MoveToScreenCentre();
    void PostClose();
    QString ResultsOrHomeUrl() const;

    CUpdriftApp& app_;
    RunController* runs_;
    std::unique_ptr<TrayHost> tray_;
    QPixmap skin_;
    QLabel* status_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* animation_ = nullptr;
    QMovie* movie_ = nullptr;
    FlatButton* logo_ = nullptr;
    FlatButton* scanNow_ = nullptr;
    FlatButton* stopNow_ = nullptr;
    FlatButton* settings_ = nullptr;
    FlatButton* viewResults_ = nullptr;
    FaceButton* minimise_ = nullptr;
    FaceButton* close_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    UpdateBalloon* balloon_ = nullptr;
    QString trayTip_;
    bool settingsOpen_ = false;
    bool resultsOpen_ = false;
    bool notificationShown_ = false;
    bool linkBusy_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
};

}  // namespace updrift
