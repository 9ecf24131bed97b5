/*
 * Paints a borderless button itself. It fills the skin's face colour, then draws the icon and
 * caption as one centred group, with the caption colour following hover and press. Enter and leave
 * events set hover_ and call update, so the colour changes at once. sizeHint and paintEvent
 * measure the group the same way, with the gap counted only when there is a caption.
 */
#include "ui/main/flat_button.h"

#include <QEnterEvent>
#include <QPainter>

#include "ui/main/resources.h"

namespace updrift {

namespace {
constexpr int kIconGap = 4;
}

FlatButton::FlatButton(const QString& caption, const QIcon& icon, int iconSize, QWidget* parent)
    : QAbstractButton(parent) {
    setText(caption);
    setIcon(icon);
    setIconSize(QSize(iconSize, iconSize));
    setCursor(HandCursor());
    setFocusPolicy(Qt::TabFocus);
}

QColor FlatButton::CaptionColor() const {
    return (hover_ || isDown()) ? kCaptionHot : kCaptionNormal;
}

QSize FlatButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // With a 16-pixel icon and a 40-pixel caption, the width is 16 + 4 + 40 + 4 = 64 pixels. The
    // last 4 pixels are padding.
    const int textWidth = text().isEmpty() ? 0 : kIconGap + metrics.horizontalAdvance(text());
    return QSize(iconSize().width() + textWidth + 4,
                 std::max(iconSize().height(), metrics.height()) + 4);
}

void FlatButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FlatButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FlatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kSkinFace);

    // Icon and caption as one group, centred in the button.
    const QFontMetrics metrics(font());
    const int textWidth = text().isEmpty() ? 0 : kIconGap + metrics.horizontalAdvance(text());
    const QSize icon = iconSize();
    const int groupWidth = icon.width() + textWidth;
    // The clamp keeps the group at the left edge when the button is narrower than the group. The
    // caption is then cut off on the right.
    int x = std::max(0, (width() - groupWidth) / 2);
    // A disabled button asks QIcon for its Disabled mode, which gives a greyed pixmap when the
    // icon has no disabled image of its own.
    const QPixmap pixmap = this->icon().pixmap(icon, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    painter.drawPixmap(QRect(QPoint(x, (height() - icon.height()) / 2), icon), pixmap);
    if (textWidth > 0) {
        x += icon.width() + kIconGap;
        painter.setPen(CaptionColor());
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
    }
}

}  // namespace updrift
