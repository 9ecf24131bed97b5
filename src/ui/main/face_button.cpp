/*
 * A button painted as one resource bitmap picked from four ids by its state. It is sized to its
 * normal bitmap and drawn unscaled at its top left. The disabled state wins over pressed, pressed
 * over focused, and focused over normal.
 */
#include "ui/main/face_button.h"

#include <QPainter>

#include "ui/main/resources.h"

namespace updrift {

FaceButton::FaceButton(int normalId, int pressedId, int focusedId, int disabledId, QWidget* parent)
    : QAbstractButton(parent),
      normal_(normalId),
      pressed_(pressedId),
      focused_(focusedId),
      disabled_(disabledId) {
    // With TabFocus only, a mouse click does not give the button focus or its focused face.
    setFocusPolicy(Qt::TabFocus);
    resize(sizeHint());
}

int FaceButton::CurrentFace() const {
    if (!isEnabled())
        return disabled_;
    if (isDown())
        return pressed_;
    if (hasFocus())
        return focused_;
    return normal_;
}

QSize FaceButton::sizeHint() const {
    return ResourcePixmap(normal_).size();
}

void FaceButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, ResourcePixmap(CurrentFace()));
}

}  // namespace updrift
