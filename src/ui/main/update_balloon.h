// The new-version balloon: a frameless, top-most window without taskbar button that renders the
// balloon markup (balloon_markup.h), reports clicks on its links, and never times out.
#pragma once

#include <QPoint>
#include <QWidget>

class QTextBrowser;

namespace updrift {

class BalloonView;

class UpdateBalloon : public QWidget {
    Q_OBJECT
public:
    explicit UpdateBalloon(QWidget* parent = nullptr);

    void SetMarkup(const QString& markup);
    // Shows the balloon with its top-left corner at `point`, turned to the left of and above the
    // point where it would leave the available screen area.
    void ShowAt(QPoint point);

    // What is shown now, as Qt rich text (the hovered link's images drawn with their hot style).
    QString RichText() const;
    QString RuleColor() const;
    // Clicks the link with this index, as a pointer would (for the window's own tests).
    void ClickLink(int index);
    void HoverLink(int index);
    QTextBrowser* View() const;

signals:
    // A link with a msg attribute was clicked.
    void linkClicked(const QString& msg);

private:
    void Render();

    BalloonView* view_;
    QString markup_;
    QStringList links_;
    QString ruleColor_;
    int hotLink_ = -1;
};

}  // namespace updrift
