/*
 * Runs the main window: a frameless, fixed-size, skinned dialog with flat command buttons, a
 * status line and a progress strip, together with the tray icon, its menu and the new-version
 * balloon. Button clicks and tray choices all go through OnCommand. OnCommand opens a page or
 * dialog, or feeds a progress code into OnScanProgress. OnScanProgress is the one place that
 * starts, stops and releases runs, sets ResultsReady, and updates buttons, animation and status.
 * The controller's progress signal sends a run's later codes back into it. Close requests from
 * buttons, tray, balloon and controller all queue a reject.
 */
#include "ui/main/updrift_dlg.h"

#include <QAction>
#include <QBuffer>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include "app/status_text.h"
#include "app/updrift_app.h"
#include "core/ascii_case.h"
#include "platform/process_launch.h"
#include "tracking/progress.h"
#include "tracking/results_page.h"
#include "tracking/server_urls.h"
#include "ui/dialogs/results_dlg.h"
#include "ui/dialogs/settings_dlg.h"
#include "ui/main/dialog_units.h"
#include "ui/main/face_button.h"
#include "ui/main/flat_button.h"
#include "ui/main/resources.h"
#include "ui/main/run_controller.h"
#include "ui/main/tray_menu.h"
#include "ui/main/update_balloon.h"
#include "ui/main/update_notification.h"

namespace updrift {

namespace {

const QColor kStatusColour(128, 128, 128);
constexpr int kCommandIconSize = 16;
constexpr int kLogoSize = 130;

// Builds a QString from the view's code units and length, so no terminating zero is needed.
QString Q(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The window's outline: a rectangle whose corners are rounded by 3 x 3 ellipses, which at
// this size takes exactly the corner pixel off each corner.
QRegion RoundedOutline(int width, int height) {
    QRegion region(0, 0, width, height);
    for (const QPoint corner : {QPoint(0, 0), QPoint(width - 1, 0), QPoint(0, height - 1),
                                QPoint(width - 1, height - 1)}) {
        region -= QRegion(corner.x(), corner.y(), 1, 1);
    }
    return region;
}

}  // namespace

// A null tray argument falls back to the system tray host.
CUpdriftDlg::CUpdriftDlg(CUpdriftApp& app, std::unique_ptr<TrayHost> tray, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint),
      app_(app),
      runs_(new RunController(app, this)),
      tray_(tray ? std::move(tray) : MakeSystemTrayHost()),
      skin_(ResourcePixmap(IDB_SKIN)) {
    QFont dialogFont = font();
    // A compact face where the desktop has one, so the captions fit the buttons' fixed widths.
    dialogFont.setFamilies(
        {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), dialogFont.family()});
    dialogFont.setPointSize(9);
    setFont(dialogFont);
    setWindowIcon(AppIcon());
    setWindowTitle(Q(kMainWindowTitle));
    balloon_ = new UpdateBalloon(this);
    connect(balloon_, &UpdateBalloon::linkClicked, this, &CUpdriftDlg::OnNotifyLink);

    setFixedSize(kWindowWidthPx, kWindowHeightPx);
    // A background start keeps the window off-screen until it is first restored.
    if (app_.StartHidden)
        move(-1024, -1024);
    else
        MoveToScreenCentre();
    // The window shows only the masked region, so the four removed corner pixels are left out of
    // it.
    setMask(RoundedOutline(width(), height()));
    BuildControls();

    // Set before Add shows the icon, because Report drops events while onEvent is empty.
    tray_->onEvent = [this](TrayEvent event) { OnTrayNotify(event); };
    tray_->Add(AppIcon(), Q(kMainWindowTitle));
    trayTip_ = Q(kMainWindowTitle);
    // The visit item shows only the host part of VendorHomeUrl.
    trayMenu_ = BuildTrayMenu(HostOfAddress(QString::fromStdString(VendorHomeUrl())), this);
    // Enabled and visible states are recomputed on every opening, from whether a run or either
    // dialog is active and whether the last run completed.
    connect(trayMenu_, &QMenu::aboutToShow, this, [this] {
        ApplyTrayMenuRule(trayMenu_, runs_->Running() || settingsOpen_ || resultsOpen_,
                          app_.ResultsReady != 0);
    });
    // The chosen action's data is its command id, so tray commands share OnCommand with the
    // buttons.
    connect(trayMenu_, &QMenu::triggered, this,
            [this](QAction* action) { OnCommand(action->data().toInt()); });

    // Both dialog runners are function members; OnSettings and OnCustomizeResults call them only
    // when set.
    runSettingsDialog = [this] {
        CSettingsDlg dialog(app_, this);
        // Its "Customize Results..." waits in the emit while the results dialog is open.
        connect(
            &dialog, &CSettingsDlg::customizeResultsRequested, this,
            [this] { OnCommand(ID_TRAY_CUSTOMIZE); }, Qt::DirectConnection);
        dialog.exec();
    };
    runResultsDialog = [this] {
        CResultsDlg dialog(app_, this);
        // exec spins a nested event loop, so reports from a run that goes on are still handled
        // while this dialog is open.
        dialog.exec();
    };

    connect(runs_, &RunController::progress, this, &CUpdriftDlg::OnScanProgress);
    connect(runs_, &RunController::closeRequested, this, &CUpdriftDlg::PostClose);

    // Starting puts the movie in the Running state, which SetAnimationRunning(false) turns into
    // Paused and SetAnimationRunning(true) resumes.
    movie_->start();
    OnScanProgress(SP_READY);
    // With an update pending no run starts; the startup timer shows the new-version balloon
    // instead.
    if (!app_.UpdatePending)
        OnScanProgress(SP_START);
    // The single shot runs OnStartupTimer from the event loop, after construction has finished.
    QTimer::singleShot(1, this, &CUpdriftDlg::OnStartupTimer);
}

CUpdriftDlg::~CUpdriftDlg() {
    movie_->stop();
    tray_->Remove();
}

void CUpdriftDlg::BuildControls() {
    status_ = new QLabel(QStringLiteral("Ready..."), this);
    QPalette palette = status_->palette();
    palette.setColor(QPalette::WindowText, kStatusColour);
    status_->setPalette(palette);
    status_->setAttribute(Qt::WA_TranslucentBackground);
    // The dialog-unit rectangle is converted to pixels, and its height is raised to the font's
    // line height so the text fits.
    QRect statusRect = DuRect(122, 32, 183, 8);
    statusRect.setHeight(std::max(statusRect.height(), status_->fontMetrics().height()));
    status_->setGeometry(statusRect);

    title_ = new QLabel(this);
    title_->setPixmap(ResourcePixmap(IDB_TITLE));
    title_->move(DuToPxX(120), DuToPxY(7));
    // Sized to its pixmap, since a label outside a layout keeps its default size otherwise.
    title_->resize(title_->pixmap().size());

    minimise_ =
        new FaceButton(IDB_MIN_NORMAL, IDB_MIN_PRESSED, IDB_MIN_FOCUSED, IDB_MIN_DISABLED, this);
    // These two are placed in pixels rather than dialog units.
    minimise_->move(425, 7);
    close_ = new FaceButton(IDB_CLOSE_NORMAL, IDB_CLOSE_PRESSED, IDB_CLOSE_FOCUSED,
                            IDB_CLOSE_DISABLED, this);
    close_->move(445, 7);

    logo_ = new FlatButton(QString(), QIcon(ResourcePixmap(IDI_LOGO)), kLogoSize, this);
    logo_->setGeometry(4, 4, kLogoSize, kLogoSize);

    auto command = [this](const QString& caption, int iconId, QRect du) {
        auto* button =
            new FlatButton(caption, QIcon(ResourcePixmap(iconId)), kCommandIconSize, this);
        button->setGeometry(du);
        return button;
    };
    scanNow_ = command(QStringLiteral("Scan Now"), IDI_SCAN, DuRect(116, 64, 48, 18));
    stopNow_ = command(QStringLiteral("Stop Now"), IDI_STOP, DuRect(116, 64, 48, 18));
    // Stop Now starts hidden; ShowRunning swaps it with Scan Now from here on.
    stopNow_->hide();
    settings_ = command(QStringLiteral("Settings"), IDI_SETTINGS, DuRect(171, 64, 50, 18));
    viewResults_ = command(QStringLiteral("View Results"), IDI_RESULTS, DuRect(227, 64, 65, 18));

    const std::pair<QAbstractButton*, int> commands[] = {
        {scanNow_, IDC_BTN_SCAN},        {stopNow_, IDC_BTN_STOP}, {settings_, IDC_BTN_SETTINGS},
        {viewResults_, IDC_BTN_RESULTS}, {logo_, IDC_BTN_LOGO},    {minimise_, IDC_BTN_MIN},
        {close_, IDC_BTN_CLOSE}};
    // id = id copies each control id into its lambda, so every click sends its own id to
    // OnCommand.
    for (const auto& [button, id] : commands) {
        connect(button, &QAbstractButton::clicked, this, [this, id = id] { OnCommand(id); });
    }

    // The strip, with its own movie and its own device: movies must not share a device.
    animation_ = new QLabel(this);
    animation_->setAutoFillBackground(true);
    QPalette white = animation_->palette();
    white.setColor(QPalette::Window, Qt::white);
    animation_->setPalette(white);
    movie_ = new QMovie(this);
    // The buffer is owned by the movie and holds the whole GIF. When the resource cannot be opened
    // it stays empty and the movie has no frames.
    auto* device = new QBuffer(movie_);
    QFile gif(ResourcePath(IDR_ANIMATION));
    if (gif.open(QIODevice::ReadOnly))
        device->setData(gif.readAll());
    movie_->setDevice(device);
    // CacheAll keeps each decoded frame, so loops and jumps reuse them instead of decoding again.
    movie_->setCacheMode(QMovie::CacheAll);
    animation_->setMovie(movie_);
    movie_->jumpToFrame(0);
    // Without a first frame, the label falls back to the strip's 208 x 13 size.
    animation_->setGeometry(QRect(QPoint(180, 72), movie_->currentPixmap().size().isEmpty()
                                                       ? QSize(208, 13)
                                                       : movie_->currentPixmap().size()));
}

// --- how the window shows ----------------------------------------------------------------------

QString CUpdriftDlg::StatusText() const {
    return status_->text();
}
bool CUpdriftDlg::ScanNowVisible() const {
    // isHidden reflects the explicit hide state, so these answers hold even while the window
    // itself is not shown.
    return !scanNow_->isHidden();
}
bool CUpdriftDlg::StopNowVisible() const {
    return !stopNow_->isHidden();
}
bool CUpdriftDlg::AnimationRunning() const {
    return movie_->state() == QMovie::Running;
}
int CUpdriftDlg::AnimationFrame() const {
    return movie_->currentFrameNumber();
}

// Maps control ids to widgets; any other id, tray commands included, gives null.
QWidget* CUpdriftDlg::Control(int id) const {
    switch (id) {
        case IDC_STATUS:
            return status_;
        case IDC_BTN_CLOSE:
            return close_;
        case IDC_BTN_MIN:
            return minimise_;
        case IDC_BTN_SCAN:
            return scanNow_;
        case IDC_BTN_STOP:
            return stopNow_;
        case IDC_BTN_SETTINGS:
            return settings_;
        case IDC_BTN_RESULTS:
            return viewResults_;
        case IDC_BTN_LOGO:
            return logo_;
        default:
            return nullptr;
    }
}

QAction* CUpdriftDlg::TrayAction(int commandId) const {
    return TrayMenuAction(trayMenu_, commandId);
}

void CUpdriftDlg::ShowRunning(bool running) {
    // Scan Now and Stop Now share one place; never both visible.
    scanNow_->setHidden(running);
    stopNow_->setHidden(!running);
}

void CUpdriftDlg::SetAnimationRunning(bool running) {
    if (running) {
        // A paused movie resumes on the frame it halted on; one that is not running starts over.
        if (movie_->state() == QMovie::Paused)
            movie_->setPaused(false);
        else if (movie_->state() == QMovie::NotRunning)
            movie_->start();
    } else if (movie_->state() == QMovie::Running) {
        movie_->setPaused(true);  // halted on the frame it shows
    }
}

// --- progress ------------------------------------------------------------------------------------

void CUpdriftDlg::OnScanProgress(int code, long) {
    // A code with empty status text leaves runs, buttons, animation and status untouched; only the
    // repaint below happens.
    const std::u16string text = StatusTextFor(code);
    if (!text.empty()) {
        // Only these codes show Stop Now and the moving strip; every other code that has text
        // shows Scan Now and pauses the strip.
        const bool running = code == SP_START || code == SP_SYNC_BEGIN || code == SP_SYNC_DONE ||
                             code == SP_SCAN_BEGIN || code == SP_SENDING;
        switch (code) {
            case SP_READY:
                ResetTrayTip();
                break;
            case SP_START:
                // Cleared before the run starts, so the tray menu greys View results for as long
                // as the new run lacks results.
                app_.ResultsReady = 0;
                ResetTrayTip();
                // Start stops any earlier run first. The controller's progress signal then brings
                // this run's later codes back into this method.
                runs_->Start();
                break;
            case SP_COMPLETED: {
                app_.ResultsReady = 1;
                runs_->Release();  // its store and inventory stay for the results dialog
                const AppSettings& settings = *app_.CurrentSettings;
                const QString completion = Q(CompletionText(
                    settings.NewUpdates.View(), settings.BetaUpdates.View(), settings.HideBeta));
                // The completion text also becomes the tray tip until the next ready or start
                // report resets it.
                ShowTrayBalloon(QStringLiteral("Updrift"), completion);
                break;
            }
            case SP_ABORTED:
                app_.ResultsReady = 0;
                // Stop sets the run's stop flag and frees the store and inventory, so nothing is
                // kept for the results dialog.
                runs_->Stop();
                break;
            case SP_CONNECT_ERROR:
            case SP_FAILED:
                runs_->Stop();  // forgets the run and drops its store and inventory
                break;
            default:
                break;
        }
        ShowRunning(running);
        SetAnimationRunning(running);
        status_->setText(Q(text));
    }
    // The status line paints no background of its own.
    update();
}

// --- commands --------------------------------------------------------------------------------

void CUpdriftDlg::OnCommand(int id) {
    // Buttons and tray items with the same meaning share a case, so both routes behave alike.
    switch (id) {
        case IDC_BTN_SCAN:
            OnScanNow();
            break;
        case IDC_BTN_STOP:
            OnStopNow();
            break;
        case IDC_BTN_SETTINGS:
        case ID_TRAY_SETTINGS:
            OnSettings();
            break;
        case IDC_BTN_RESULTS:
        case ID_TRAY_VIEW_RESULTS:
            OnViewResults();
            break;
        case IDC_BTN_LOGO:
        case ID_TRAY_VISIT:
            OpenPage(QString::fromStdString(VendorHomeUrl()));
            break;
        case IDC_BTN_MIN:
            // Minimising reaches changeEvent, which hides the window into the tray.
            setWindowState(windowState() | Qt::WindowMinimized);
            break;
        case IDC_BTN_CLOSE:
        case ID_TRAY_EXIT:
            PostClose();
            break;
        case ID_TRAY_CUSTOMIZE:
            OnCustomizeResults();
            break;
        case ID_TRAY_SCAN:
        case ID_TRAY_RESCAN:
            // A scan started from the tray is not quiet: QuietRun is cleared before the window is
            // restored and the run starts.
            app_.QuietRun = 0;
            RestoreFromTray();
            // This goes through OnScanProgress, which has Start stop any run still active before
            // the new one begins.
            OnScanProgress(SP_START);
            break;
        case ID_TRAY_RESTORE:
            RestoreFromTray();
            break;
        default:
            break;
    }
}

void CUpdriftDlg::OnScanNow() {
    app_.QuietRun = 0;
    // The buttons switch at once here; OnScanProgress sets them again from the code's own state.
    ShowRunning(true);
    OnScanProgress(SP_START);
}

void CUpdriftDlg::OnStopNow() {
    ShowRunning(false);
    OnScanProgress(SP_ABORTED);
}

void CUpdriftDlg::OnSettings() {
    // The flag stops re-entry while the modal dialog's nested event loop runs, for example from
    // the tray menu's Settings item.
    if (settingsOpen_)
        return;
    settingsOpen_ = true;
    if (runs_->Running())
        OnScanProgress(SP_ABORTED);  // the settings may change the run's input
    if (runSettingsDialog)
        runSettingsDialog();
    settingsOpen_ = false;
}

void CUpdriftDlg::OnCustomizeResults() {
    if (resultsOpen_)
        return;
    resultsOpen_ = true;
    if (runResultsDialog)
        runResultsDialog();  // an active run goes on
    resultsOpen_ = false;
}

QString CUpdriftDlg::ResultsOrHomeUrl() const {
    const auto& url = app_.CurrentSettings->ResultUrl;
    // An empty result address falls back to the vendor's home page, so there is an address to open
    // before any run has reported one.
    return url.Empty() ? QString::fromStdString(VendorHomeUrl()) : Q(url.View());
}

void CUpdriftDlg::OnViewResults() {
    OpenPage(ResultsOrHomeUrl());
}

void CUpdriftDlg::OpenPage(const QString& address) {
    OpenResultsPage(address.toStdU16String(), *app_.CurrentSettings);
}

void CUpdriftDlg::PostClose() {
    // Queued so the reject runs only after the current handler has returned, for example after
    // OnNotifyLink has cleared linkBusy_.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

// --- window ----------------------------------------------------------------------------------

void CUpdriftDlg::RestoreFromTray() {
    // Clearing the minimised flag before show undoes the hide that changeEvent did on minimising.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    // Any negative position, such as the -1024, -1024 of a hidden start, is centred on restore.
    if (x() < 0 || y() < 0)
        MoveToScreenCentre();
}

void CUpdriftDlg::MoveToScreenCentre() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Centres on the whole screen geometry, not the available area, with 1024 x 768 when there is
    // no screen. Example: a 1920-wide screen and a 400-pixel window give x = (1920 - 400) / 2 =
    // 760.
    const QSize area = screen ? screen->geometry().size() : QSize(1024, 768);
    move((area.width() - width()) / 2, (area.height() - height()) / 2);
}

int CUpdriftDlg::OnRestoreInstance() {
    // A restore request is ignored while an update is pending; 1 is returned either way.
    if (!app_.UpdatePending)
        RestoreFromTray();
    return 1;
}

void CUpdriftDlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Minimised means living in the tray: no taskbar button stays behind.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        hide();
    }
}

void CUpdriftDlg::OnStartupTimer() {
    // Minimising here, once the event loop runs, goes through changeEvent and hides the window.
    if (app_.StartHidden)
        setWindowState(windowState() | Qt::WindowMinimized);
    if (app_.UpdatePending)
        ShowUpdateNotification();
}

void CUpdriftDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // While minimised, only the window icon is drawn, centred, with the +1 rounding up. Example:
    // width 480 and side 32 give x = (480 - 32 + 1) / 2 = 224.
    if (windowState() & Qt::WindowMinimized) {
        const int side = style()->pixelMetric(QStyle::PM_LargeIconSize);
        painter.drawPixmap((width() - side + 1) / 2, (height() - side + 1) / 2,
                           windowIcon().pixmap(side, side));
        return;
    }
    // The skin is drawn unscaled from the top-left corner and covers the fixed-size window.
    painter.drawPixmap(0, 0, skin_);
}

void CUpdriftDlg::mousePressEvent(QMouseEvent* event) {
    // A press on the window's own surface moves the window, as a caption would.
    if (event->button() == Qt::LeftButton) {
        // startSystemMove hands the drag to the windowing system where it is supported. When it
        // returns false, the window follows the mouse itself.
        if (windowHandle() && windowHandle()->startSystemMove())
            return;
        dragging_ = true;
        // Example: a press at global 500, 300 with the window at 400, 250 gives offset 100, 50, so
        // a move to 520, 310 puts the window at 420, 260.
        dragOffset_ = event->globalPosition().toPoint() - pos();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CUpdriftDlg::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        move(event->globalPosition().toPoint() - dragOffset_);
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CUpdriftDlg::mouseReleaseEvent(QMouseEvent* event) {
    // Any button's release ends a manual drag.
    dragging_ = false;
    QDialog::mouseReleaseEvent(event);
}

void CUpdriftDlg::keyPressEvent(QKeyEvent* event) {
    // Escape and Enter neither close the window nor press a button.
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Accepting the key keeps QDialog from treating Escape as reject and Enter as a press
            // of the default button.
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

// --- tray --------------------------------------------------------------------------------------

void CUpdriftDlg::ResetTrayTip() {
    trayTip_ = Q(kMainWindowTitle);
    tray_->SetTip(trayTip_);
}

void CUpdriftDlg::ShowTrayBalloon(const QString& title, const QString& text) {
    // The balloon text stays as the tray tip, so hovering the icon after the balloon has gone
    // still shows the last result.
    trayTip_ = text;
    tray_->SetTip(text);
    tray_->ShowBalloon(title, text, kTrayBalloonMs);
}

void CUpdriftDlg::OnTrayNotify(TrayEvent event) {
    if (app_.UpdatePending)
        return;  // only the new-version balloon acts then
    switch (event) {
        case TrayEvent::LeftButtonDown:
            RestoreFromTray();
            break;
        case TrayEvent::RightButtonUp:
            // aboutToShow applies the menu rule just before the menu appears at the cursor.
            trayMenu_->popup(QCursor::pos());
            break;
        case TrayEvent::BalloonClicked:
            // Clicking the completion balloon opens the result page, or the home page when there
            // is none, just as View Results does.
            OnViewResults();
            break;
        case TrayEvent::Other:
            break;
    }
}

// --- new-version balloon ---------------------------------------------------------------------

void CUpdriftDlg::ShowUpdateNotification() {
    // The notification is shown at most once per window.
    if (notificationShown_)
        return;
    notificationShown_ = true;
    balloon_->SetMarkup(UpdateNotificationText());
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Example: an available area 1920 x 1040 at 0, 0 gives the point 1455, 875; ShowAt flips or
    // clamps it if the balloon would leave the area.
    balloon_->ShowAt(
        QPoint(area.right() + 1 - kNotificationOffsetX, area.bottom() + 1 - kNotificationOffsetY));
}

int CUpdriftDlg::OnNotifyLink(const QString& msg) {
    // A click that arrives while an earlier one is still being handled is dropped, and 0 is
    // returned.
    if (linkBusy_)
        return 0;
    linkBusy_ = true;
    // The comparison ignores ASCII case. Any other message, the No link included, goes straight to
    // closing.
    if (EqualsAsciiNoCase(msg.toStdU16String(), u"IDC_BTN_YES")) {
        balloon_->hide();
        // Only a web address is handed on; it goes to the default handler, not the custom
        // browser of the settings.
        if (IsWebAddress(app_.UpdateUrl.View()))
            OpenWithDefaultHandler(app_.UpdateUrl.View());
    }
    PostClose();  // either link ends the program
    linkBusy_ = false;
    return 1;
}

}  // namespace updrift
