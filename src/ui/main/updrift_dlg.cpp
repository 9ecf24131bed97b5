#include "ui/main/updrift_dlg.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "app/status_text.h"
#include "app/updrift_app.h"
#include "tracking/progress.h"
#include "tracking/results_page.h"
#include "tracking/server_urls.h"
#include "ui/main/run_controller.h"

namespace updrift {

CUpdriftDlg::CUpdriftDlg(CUpdriftApp& app, QWidget* parent)
    : QDialog(parent), app_(app), runs_(new RunController(app, this)) {
    setWindowTitle(QString::fromStdU16String(kMainWindowTitle));
    status_ = new QLabel(this);
    scanNow_ = new QPushButton(tr("Scan Now"), this);
    stopNow_ = new QPushButton(tr("Stop Now"), this);
    viewResults_ = new QPushButton(tr("View Results"), this);
    for (auto* button : {scanNow_, stopNow_, viewResults_}) button->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(scanNow_);
    buttons->addWidget(stopNow_);
    buttons->addWidget(viewResults_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addLayout(buttons);

    connect(scanNow_, &QPushButton::clicked, this, &CUpdriftDlg::OnScanNow);
    connect(stopNow_, &QPushButton::clicked, this, &CUpdriftDlg::OnStopNow);
    connect(viewResults_, &QPushButton::clicked, this, &CUpdriftDlg::OnViewResults);
    connect(runs_, &RunController::progress, this, &CUpdriftDlg::OnScanProgress);
    connect(runs_, &RunController::closeRequested, this, &QDialog::reject);

    OnScanProgress(SP_READY, 0);
    if (!app_.UpdatePending) OnScanProgress(SP_START, 0);
}

QString CUpdriftDlg::StatusText() const { return status_->text(); }
bool CUpdriftDlg::ScanNowVisible() const { return !scanNow_->isHidden(); }
bool CUpdriftDlg::StopNowVisible() const { return !stopNow_->isHidden(); }

void CUpdriftDlg::ShowRunning(bool running) {
    scanNow_->setHidden(running);
    stopNow_->setHidden(!running);
}

void CUpdriftDlg::OnScanProgress(int code, long) {
    const std::u16string text = StatusTextFor(code);
    if (text.empty()) return;  // codes outside the table change nothing
    QString status = QString::fromStdU16String(text);
    switch (code) {
        case SP_START:
            app_.ResultsReady = 0;
            ShowRunning(true);
            runs_->Start();
            break;
        case SP_SYNC_BEGIN:
        case SP_SYNC_DONE:
        case SP_SCAN_BEGIN:
        case SP_SENDING:
            ShowRunning(true);
            break;
        case SP_COMPLETED: {
            app_.ResultsReady = 1;
            ShowRunning(false);
            const auto& s = *app_.CurrentSettings;
            status += QLatin1Char('\n') +
                      QString::fromStdU16String(
                          CompletionText(s.NewUpdates.View(), s.BetaUpdates.View(), s.HideBeta))
                          .remove(QLatin1Char('\r'));
            break;
        }
        case SP_ABORTED:
            app_.ResultsReady = 0;
            ShowRunning(false);
            runs_->Stop();
            break;
        default:  // ready, connection error, failure
            ShowRunning(false);
            break;
    }
    status_->setText(status);
}

void CUpdriftDlg::OnScanNow() {
    app_.QuietRun = 0;
    OnScanProgress(SP_START, 0);
}

void CUpdriftDlg::OnStopNow() { OnScanProgress(SP_ABORTED, 0); }

void CUpdriftDlg::OnViewResults() {
    const auto& url = app_.CurrentSettings->ResultUrl;
    const std::u16string address =
        url.Empty() ? Utf8ToUtf16(VendorHomeUrl()) : url.Str();
    OpenResultsPage(address, *app_.CurrentSettings);
}

void CUpdriftDlg::RestoreFromTray() {
    if (app_.UpdatePending) return;
    show();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void CUpdriftDlg::keyPressEvent(QKeyEvent* event) {
    // Escape and Enter neither close the window nor press a button.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace updrift
