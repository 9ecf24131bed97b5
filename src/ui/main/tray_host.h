// The notification-area icon, behind a small interface: the window's tray logic talks to this,
// so it works (and is tested) where the desktop has no tray host.
#pragma once

#include <QIcon>
#include <QString>
#include <functional>
#include <memory>

namespace updrift {

// What the icon reports, as the window handles it.
enum class TrayEvent {
    LeftButtonDown,  // a click on the icon
    RightButtonUp,   // the menu is asked for
    BalloonClicked,  // the completion balloon was clicked
    Other,           // double clicks, middle clicks and the like: ignored
};

inline constexpr int kTrayBalloonMs = 60000;

class TrayHost {
public:
    virtual ~TrayHost() = default;
    virtual void Add(const QIcon& icon, const QString& tip) = 0;
    // Tip and balloon texts may hold "\r\n" line breaks.
    virtual void SetTip(const QString& tip) = 0;
    virtual void ShowBalloon(const QString& title, const QString& text, int milliseconds) = 0;
    virtual void Remove() = 0;

    // Set by the window; called on the UI thread.
    std::function<void(TrayEvent)> onEvent;
};

// The desktop's tray through QSystemTrayIcon. Where there is no tray host nothing shows and
// nothing fails.
std::unique_ptr<TrayHost> MakeSystemTrayHost();

}  // namespace updrift
