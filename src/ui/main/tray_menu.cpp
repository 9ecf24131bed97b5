/*
 * Builds the tray menu with each action tagged by its command id, and finds actions again by that
 * id. It also sets which scan item shows and what is greyed before each opening. ApplyTrayMenuRule
 * dereferences lookups directly, so every id it uses must have been added by BuildTrayMenu.
 */
#include "ui/main/tray_menu.h"

#include <QAction>
#include <QMenu>
#include <QUrl>

#include "ui/main/resources.h"

namespace updrift {

QMenu* BuildTrayMenu(const QString& visitHost, QWidget* parent) {
    auto* menu = new QMenu(parent);
    // The id goes into the action's data, which TrayMenuAction and the window's triggered handler
    // read back with toInt.
    auto add = [menu](int id, const QString& text) {
        QAction* action = menu->addAction(text);
        action->setData(id);
    };
    add(ID_TRAY_VIEW_RESULTS, QStringLiteral("View results..."));
    add(ID_TRAY_SCAN, QStringLiteral("Scan for updates..."));
    add(ID_TRAY_RESCAN, QStringLiteral("Rescan for updates..."));
    menu->addSeparator();
    add(ID_TRAY_CUSTOMIZE, QStringLiteral("Customize results..."));
    add(ID_TRAY_SETTINGS, QStringLiteral("Settings..."));
    menu->addSeparator();
    add(ID_TRAY_VISIT, QStringLiteral("Visit ") + visitHost);
    add(ID_TRAY_RESTORE, QStringLiteral("Restore from tray"));
    add(ID_TRAY_EXIT, QStringLiteral("Exit"));
    return menu;
}

QAction* TrayMenuAction(const QMenu* menu, int commandId) {
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->data().toInt() == commandId)
            return action;
    }
    return nullptr;
}

void ApplyTrayMenuRule(QMenu* menu, bool busy, bool resultsReady) {
    // Built anew each time: start from every item shown and enabled.
    for (QAction* action : menu->actions()) {
        action->setVisible(true);
        action->setEnabled(true);
    }
    if (busy) {
        TrayMenuAction(menu, ID_TRAY_SCAN)->setEnabled(false);
        TrayMenuAction(menu, ID_TRAY_RESCAN)->setEnabled(false);
    }
    // Example: busy with results ready hides Scan and shows Rescan greyed; idle without results
    // hides Rescan, shows Scan enabled and greys View results.
    if (!resultsReady) {
        TrayMenuAction(menu, ID_TRAY_VIEW_RESULTS)->setEnabled(false);
        TrayMenuAction(menu, ID_TRAY_RESCAN)->setVisible(false);
    } else {
        TrayMenuAction(menu, ID_TRAY_SCAN)->setVisible(false);
    }
}

QString HostOfAddress(const QString& address) {
    // QUrl yields an empty host for an address without one, such as a relative path.
    return QUrl(address).host();
}

}  // namespace updrift
