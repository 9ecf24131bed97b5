// A button drawn from four bitmaps: normal, pressed, focused and disabled (the minimise and close
// buttons of the main window). It takes the size of its normal face.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace updrift {

class FaceButton : public QAbstractButton {
    Q_OBJECT
public:
    FaceButton(int normalId, int pressedId, int focusedId, int disabledId, QWidget* parent);

    // The id of the face that would be painted now.
    int CurrentFace() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int normal_, pressed_, focused_, disabled_;
};

}  // namespace updrift
