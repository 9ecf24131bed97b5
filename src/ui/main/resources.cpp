/*
 * Maps image ids to paths in the Qt resource file. It builds pixmaps, the three-size application
 * icon and the hand cursor from those paths, and the first path lookup registers the resource
 * file.
 */
#include "ui/main/resources.h"

#include <QFile>

static void RegisterUpdriftResources() {
    Q_INIT_RESOURCE(updrift);
}

namespace updrift {

QString ResourcePath(int id) {
    // A function-local static runs the registration exactly once, on the first call from any of
    // these functions.
    static const bool registered = (RegisterUpdriftResources(), true);
    (void)registered;
    if (id == IDR_ANIMATION)
        return QStringLiteral(":/res/140.gif");
    return QStringLiteral(":/res/%1.png").arg(id);
}

QPixmap ResourcePixmap(int id) {
    return QPixmap(ResourcePath(id));
}

QIcon AppIcon() {
    // Called only for its side effect: the resource file is registered before the three icon files
    // are read.
    ResourcePath(IDR_MAINFRAME);
    QIcon icon;
    for (int size : {16, 32, 48}) icon.addFile(QStringLiteral(":/res/128-%1.png").arg(size));
    return icon;
}

QCursor HandCursor() {
    return QCursor(ResourcePixmap(IDC_HAND), 11, 2);
}

}  // namespace updrift
