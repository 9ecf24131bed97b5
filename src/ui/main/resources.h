// Ids of the main window's controls, commands and images. The images live in the Qt resource
// file under ":/res/<id>.png"; the ids are the ones the rest of the tool uses for them.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace updrift {

// Controls of the main window.
inline constexpr int IDC_STATUS = 1005;
inline constexpr int IDC_BTN_CLOSE = 1006;
inline constexpr int IDC_BTN_MIN = 1013;
inline constexpr int IDC_BTN_SCAN = 1025;
inline constexpr int IDC_BTN_STOP = 1026;
inline constexpr int IDC_BTN_SETTINGS = 1027;
inline constexpr int IDC_BTN_RESULTS = 1028;
inline constexpr int IDC_BTN_LOGO = 1029;

// Commands of the tray menu.
inline constexpr int ID_TRAY_SCAN = 32771;
inline constexpr int ID_TRAY_CUSTOMIZE = 32772;
inline constexpr int ID_TRAY_SETTINGS = 32773;
inline constexpr int ID_TRAY_VISIT = 32774;
inline constexpr int ID_TRAY_RESTORE = 32775;
inline constexpr int ID_TRAY_EXIT = 32776;
inline constexpr int ID_TRAY_RESCAN = 32780;
inline constexpr int ID_TRAY_VIEW_RESULTS = 32781;

// The one-shot start-up timer of the main window.
inline constexpr int IDT_STARTUP = 100;

// Images.
inline constexpr int IDR_MAINFRAME = 128;  // application icon, 48, 32 and 16 pixels
inline constexpr int IDR_ANIMATION = 140;  // GIF strip, 208 x 13
inline constexpr int IDB_SKIN = 141;       // window skin, 468 x 138
inline constexpr int IDB_CLOSE_DISABLED = 143;
inline constexpr int IDB_CLOSE_PRESSED = 144;
inline constexpr int IDB_CLOSE_FOCUSED = 145;
inline constexpr int IDB_CLOSE_NORMAL = 146;
inline constexpr int IDB_MIN_DISABLED = 147;
inline constexpr int IDB_MIN_PRESSED = 148;
inline constexpr int IDB_MIN_FOCUSED = 149;
inline constexpr int IDB_MIN_NORMAL = 142;
inline constexpr int IDC_HAND = 151;  // pointer over the flat buttons, 32 x 32
inline constexpr int IDI_LOGO = 152;  // 130 x 130
inline constexpr int IDI_SCAN = 153;
inline constexpr int IDI_STOP = 154;
inline constexpr int IDI_SETTINGS = 155;
inline constexpr int IDI_RESULTS = 156;
inline constexpr int IDB_TITLE = 158;    // product name and version, 168 x 25
inline constexpr int IDI_LINK_NO = 159;  // 75 x 20
inline constexpr int IDI_LINK_YES = 160;

// ":/res/<id>.png" (the animation is ":/res/140.gif"). Also makes sure the resource file is
// registered, which a static library does not do by itself.
QString ResourcePath(int id);
QPixmap ResourcePixmap(int id);
// The application icon with its three sizes.
QIcon AppIcon();
// Cursor 151, the pointing hand, with its hot spot at the finger tip.
QCursor HandCursor();

}  // namespace updrift
