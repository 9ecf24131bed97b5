/*
 * Turns an icon handle into a pixmap of a requested size and builds the application's multi-size
 * icon. A handle either names a numbered PNG in the Qt resources under ":/res/" or carries raw
 * ARGB pixels. When a named resource cannot be loaded, both functions fall back to a drawn rounded
 * square.
 */
#include "ui/dialogs/row_icon.h"

#include <QImage>
#include <QPainter>
#include <QString>

namespace updrift {

namespace {

// A rounded blue square: enough to tell a row has an icon while the image is missing.
QPixmap DrawnStandIn(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(40, 80, 150));
    painter.setBrush(QColor(70, 130, 210));
    // The margin is an eighth of the size. For size 16 this gives a 12 x 12 square at (2, 2) with
    // corners of radius 16 / 6, about 2.7.
    const qreal margin = size / 8.0;
    painter.drawRoundedRect(QRectF(margin, margin, size - 2 * margin, size - 2 * margin),
                            size / 6.0, size / 6.0);
    return pixmap;
}

QPixmap ResourcePixmap(const QString& name) {
    // A missing resource gives a null pixmap, which both callers test.
    return QPixmap(QStringLiteral(":/res/") + name);
}

}  // namespace

QPixmap RowIconPixmap(const IconHandle& icon, int size) {
    if (!icon)
        return {};
    QPixmap pixmap;
    // A nonzero resourceId selects the resource path. Zero means the handle carries its own
    // pixels.
    if (icon->resourceId != 0) {
        pixmap = ResourcePixmap(QString::number(icon->resourceId) + QStringLiteral(".png"));
        if (pixmap.isNull())
            return DrawnStandIn(size);
    } else {
        // The product is taken in std::size_t so it cannot overflow int. The width and height
        // tests on the next line run before pixels is compared.
        const auto pixels = static_cast<std::size_t>(icon->width) * icon->height;
        if (icon->width <= 0 || icon->height <= 0 || icon->argb.size() < pixels)
            return {};
        // The QImage only wraps argb without owning it. The stride is width * 4 bytes, and copy()
        // gives the pixmap its own pixels.
        const QImage image(reinterpret_cast<const uchar*>(icon->argb.data()), icon->width,
                           icon->height, icon->width * 4, QImage::Format_ARGB32);
        pixmap = QPixmap::fromImage(image.copy());
    }
    if (pixmap.width() == size && pixmap.height() == size)
        return pixmap;
    // Scaling keeps the aspect ratio, so a 32 x 16 image asked for at 16 becomes 16 x 8, not
    // square.
    return pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap pixmap = ResourcePixmap(QStringLiteral("128-%1.png").arg(size));
        icon.addPixmap(pixmap.isNull() ? DrawnStandIn(size) : pixmap);
    }
    return icon;
}

}  // namespace updrift
