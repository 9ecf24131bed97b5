// The main window: status line, Scan Now / Stop Now, View Results; owns the tracking run.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace updrift {

struct CUpdriftApp;
class RunController;

class CUpdriftDlg : public QDialog {
    Q_OBJECT
public:
    explicit CUpdriftDlg(CUpdriftApp& app, QWidget* parent = nullptr);

    QString StatusText() const;
    bool ScanNowVisible() const;
    bool StopNowVisible() const;
    RunController& Runs() { return *runs_; }

public slots:
    void OnScanProgress(int code, long detail);
    void OnScanNow();
    void OnStopNow();
    void OnViewResults();
    void RestoreFromTray();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowRunning(bool running);

    CUpdriftApp& app_;
    RunController* runs_;
    QLabel* status_;
    QPushButton* scanNow_;
    QPushButton* stopNow_;
    QPushButton* viewResults_;
};

}  // namespace updrift
