// The tray icon's menu: its items, and the rule that enables, greys and picks one of the two
// scan items each time it opens.
#pragma once

#include <QString>

class QMenu;
class QAction;
class QWidget;

namespace updrift {

// The menu with every item; each action carries its command id as data. The visit item reads
// "Visit " followed by visitHost.
QMenu* BuildTrayMenu(const QString& visitHost, QWidget* parent);

// The action of a command id, or null.
QAction* TrayMenuAction(const QMenu* menu, int commandId);

// busy: a run is active or the settings or results dialog is open. resultsReady: the last run
// completed. Without results "View results..." is greyed and "Scan for updates..." shown; with
// them "Rescan for updates..." replaces it. Busy greys whichever scan item shows.
void ApplyTrayMenuRule(QMenu* menu, bool busy, bool resultsReady);

// The host part of a web address, for the visit item ("" when it has none).
QString HostOfAddress(const QString& address);

}  // namespace updrift
