// A flat, borderless button with an icon left of its caption, drawn on the skin's face colour:
// the caption is black, and red while the pointer is over the button or it is pressed.
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace updrift {

inline const QColor kSkinFace(247, 247, 247);
inline const QColor kCaptionNormal(0, 0, 0);
inline const QColor kCaptionHot(255, 0, 0);

class FlatButton : public QAbstractButton {
    Q_OBJECT
public:
    // iconSize: the size the icon is drawn at (16 for the commands, 130 for the logo).
    FlatButton(const QString& caption, const QIcon& icon, int iconSize, QWidget* parent);

    // The caption colour as it would be painted now.
    QColor CaptionColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hover_ = false;
};

}  // namespace updrift
