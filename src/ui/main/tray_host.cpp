/*
 * Implements the tray interface with one QSystemTrayIcon. The constructor connects the icon's
 * activation and balloon-click signals to Report, which hands a TrayEvent to the window's onEvent
 * callback. The overrides set the icon, tip and balloon, with line breaks made plain first.
 */
#include "ui/main/tray_host.h"

#include <QSystemTrayIcon>

namespace updrift {

namespace {

// Turns each "\r\n" pair into a single "\n" for the Qt tray calls; lone line feeds pass through
// unchanged.
QString WithPlainLineBreaks(QString text) {
    return text.replace(QStringLiteral("\r\n"), "\n");
}

class SystemTrayHost : public TrayHost {
public:
    SystemTrayHost() {
        QObject::connect(&icon_, &QSystemTrayIcon::activated,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             // A single click maps to LeftButtonDown and a context request to
                             // RightButtonUp; every other activation reason becomes Other.
                             Report(reason == QSystemTrayIcon::Trigger   ? TrayEvent::LeftButtonDown
                                    : reason == QSystemTrayIcon::Context ? TrayEvent::RightButtonUp
                                                                         : TrayEvent::Other);
                         });
        QObject::connect(&icon_, &QSystemTrayIcon::messageClicked,
                         [this] { Report(TrayEvent::BalloonClicked); });
    }

    void Add(const QIcon& icon, const QString& tip) override {
        icon_.setIcon(icon);
        icon_.setToolTip(WithPlainLineBreaks(tip));
        icon_.show();
    }
    void SetTip(const QString& tip) override { icon_.setToolTip(WithPlainLineBreaks(tip)); }
    void ShowBalloon(const QString& title, const QString& text, int milliseconds) override {
        icon_.showMessage(title, WithPlainLineBreaks(text), QSystemTrayIcon::Information,
                          milliseconds);
    }
    void Remove() override { icon_.hide(); }

private:
    // Events are dropped until the window has set onEvent.
    void Report(TrayEvent event) {
        if (onEvent)
            onEvent(event);
    }

    QSystemTrayIcon icon_;
};

}  // namespace

std::unique_ptr<TrayHost> MakeSystemTrayHost() {
    return std::make_unique<SystemTrayHost>();
}

}  // namespace updrift
