/*
 * Renders balloon markup in a frameless tool window. Render turns the markup into Qt rich text,
 * keeps the link messages, and fixes the text view's size to the laid-out document. Hovering
 * re-renders with that link's index so its images take their hot style, and a click maps the index
 * back to its message. ShowAt renders again and keeps the window inside the available screen area.
 */
#include "ui/main/update_balloon.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/main/balloon_markup.h"
#include "ui/main/resources.h"

namespace updrift {

namespace {

// Outer width of the balloon; the text gets 20 pixels less, matching the layout's 10-pixel side
// margins.
constexpr int kBalloonWidth = 430;

// Replaces each pixel's colour by its qGray value while keeping its alpha; converting to ARGB32
// first makes every scan line an array of QRgb.
QImage Greyed(QImage image) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(line[x]);
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
        }
    }
    return image;
}

}  // namespace

// Loads "icon:<id>[?g]" images from the program's resources.
class BalloonView : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl& name) override {
        if (type == QTextDocument::ImageResource && name.scheme() == QLatin1String("icon")) {
            bool ok = false;
            // A path that is not a number returns an empty variant, so no image is drawn for it.
            const int id = name.path().toInt(&ok);
            if (!ok)
                return {};
            QImage image(ResourcePath(id));
            // Any 'g' in the query, as in "icon:153?g", asks for the greyed copy.
            if (name.query().contains(QLatin1Char('g')))
                image = Greyed(image);
            return image;
        }
        return QTextBrowser::loadResource(type, name);
    }
};

UpdateBalloon::UpdateBalloon(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("UpdateBalloon"));
    setStyleSheet(
        QStringLiteral("#UpdateBalloon { background: rgb(255, 255, 238); border: 1px solid "
                       "rgb(120, 120, 120); }"));
    setAttribute(Qt::WA_StyledBackground);

    view_ = new BalloonView(this);
    view_->setOpenLinks(false);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->viewport()->setAutoFillBackground(false);
    view_->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(view_);

    connect(view_, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { ClickLink(BalloonLinkIndex(url.toString())); });
    connect(view_, qOverload<const QUrl&>(&QTextBrowser::highlighted), this,
            [this](const QUrl& url) { HoverLink(BalloonLinkIndex(url.toString())); });
}

void UpdateBalloon::SetMarkup(const QString& markup) {
    markup_ = markup;
    hotLink_ = -1;
    Render();
}

void UpdateBalloon::Render() {
    const BalloonRichText rich = BalloonToRichText(markup_, hotLink_);
    links_ = rich.linkMsgs;
    ruleColor_ = rich.ruleColor;
    // An empty rule colour leaves the palette as an earlier render set it.
    if (!ruleColor_.isEmpty()) {
        // Qt draws a rule with the palette's Dark colour.
        QPalette palette = view_->palette();
        palette.setColor(QPalette::Dark, QColor(ruleColor_));
        view_->setPalette(palette);
    }
    view_->setHtml(rich.html);
    view_->document()->setTextWidth(kBalloonWidth - 20);
    // The height is taken from the document laid out at that width, plus 4 pixels; the view is
    // fixed to it, and adjustSize then fits the window around the view and margins.
    const int height = static_cast<int>(view_->document()->size().height()) + 4;
    view_->setFixedSize(kBalloonWidth - 20, height);
    adjustSize();
}

void UpdateBalloon::ShowAt(QPoint point) {
    Render();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize size = sizeHint().expandedTo(this->size());
    QPoint topLeft = point;
    // Example: an area 1920 wide at x 0, a 430-pixel balloon and a point at x 1700 give 2130 >
    // 1920, so the balloon flips to x 1270. The clamps then pin it to the left edge if it is wider
    // than the area.
    if (topLeft.x() + size.width() > area.right() + 1)
        topLeft.rx() = point.x() - size.width();
    if (topLeft.y() + size.height() > area.bottom() + 1)
        topLeft.ry() = point.y() - size.height();
    topLeft.rx() = std::clamp(topLeft.x(), area.left(),
                              std::max(area.left(), area.right() + 1 - size.width()));
    topLeft.ry() = std::clamp(topLeft.y(), area.top(),
                              std::max(area.top(), area.bottom() + 1 - size.height()));
    move(topLeft);
    show();
    raise();
}

QString UpdateBalloon::RichText() const {
    return BalloonToRichText(markup_, hotLink_).html;
}
QString UpdateBalloon::RuleColor() const {
    return ruleColor_;
}
QTextBrowser* UpdateBalloon::View() const {
    return view_;
}

void UpdateBalloon::ClickLink(int index) {
    // Indexes outside the last render's link list, negative ones included, are ignored.
    if (index < 0 || index >= links_.size())
        return;
    emit linkClicked(links_[index]);
}

void UpdateBalloon::HoverLink(int index) {
    // Re-rendering only on a change avoids rebuilding the document for repeated highlighted
    // signals on the same link.
    if (index == hotLink_)
        return;
    hotLink_ = index;
    Render();
}

}  // namespace updrift
