/*
 * Rewrites balloon markup into Qt rich text in one pass over its tags, copying the text between
 * tags unchanged. The right, hr, a and icon tags are replaced. Every other tag, and closing hr or
 * icon, is copied as written. Links become numbered "link:N" addresses and their msg values are
 * collected in the same order, and BalloonLinkIndex turns such an address back into its number.
 * The hot link index chooses between an icon's style and hotstyle, so a different hot link gives
 * different html.
 */
#include "ui/main/balloon_markup.h"

#include <QHash>
#include <QRegularExpression>

namespace updrift {

namespace {

struct Tag {
    bool closing = false;
    QString name;                        // lower case
    QHash<QString, QString> attributes;  // names lower case; a bare attribute maps to ""
    QStringList order;                   // attribute names as written
};

Tag ParseTag(const QRegularExpressionMatch& match) {
    // An attribute is a name with an optional value: double-quoted, single-quoted or a bare run
    // without spaces, quotes or '>'. In idres=5 style='g' hotstyle, hotstyle has no value and maps
    // to "".
    static const QRegularExpression attribute(
        QStringLiteral(R"re(([A-Za-z_][\w-]*)(?:\s*=\s*("[^"]*"|'[^']*'|[^\s"'>]+))?)re"));
    Tag tag;
    tag.closing = !match.captured(1).isEmpty();
    tag.name = match.captured(2).toLower();
    auto it = attribute.globalMatch(match.captured(3));
    while (it.hasNext()) {
        const auto a = it.next();
        QString value = a.captured(2);
        // The pattern only matches a quoted value together with its closing quote, so stripping
        // the first and last characters removes exactly the quotes.
        if (value.size() >= 2 &&
            (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))) {
            value = value.mid(1, value.size() - 2);
        }
        const QString name = a.captured(1).toLower();
        // On a repeated attribute, insert keeps the last value, while order lists the name twice.
        tag.attributes.insert(name, value);
        tag.order.append(name);
    }
    return tag;
}

QString Quoted(const QString& value) {
    // toHtmlEscaped escapes the double quote among other characters, so a value cannot end the
    // attribute early.
    return QStringLiteral("\"%1\"").arg(value.toHtmlEscaped());
}

// Qt rich text has no per-image effects; the effect travels in the image address and the
// balloon draws it when it loads the image.
QString IconTag(const Tag& tag, bool hot) {
    const QString style = hot ? tag.attributes.value(QStringLiteral("hotstyle"))
                              : tag.attributes.value(QStringLiteral("style"));
    QString src = QStringLiteral("icon:") + tag.attributes.value(QStringLiteral("idres"));
    // Any 'g' anywhere in the style, in either case, greys the image. Both "G" and "bg" count.
    if (style.contains(QLatin1Char('g'), Qt::CaseInsensitive))
        src += QStringLiteral("?g");
    QString html = QStringLiteral("<img src=") + Quoted(src);
    // A width or height attribute with no value is left out, so Qt uses the image's own size on
    // that axis.
    for (const char* size : {"width", "height"}) {
        const QString value = tag.attributes.value(QLatin1String(size));
        if (!value.isEmpty())
            html += QStringLiteral(" %1=%2").arg(QLatin1String(size), Quoted(value));
    }
    return html + QStringLiteral(">");
}

}  // namespace

BalloonRichText BalloonToRichText(const QString& markup, int hotLink) {
    static const QRegularExpression tagPattern(
        QStringLiteral(R"re(<(/?)([A-Za-z][\w]*)([^>]*)>)re"));
    BalloonRichText out;
    // openLink is the index of the link the parser is inside, or -1 outside any link. Only icons
    // use it.
    int openLink = -1;
    qsizetype pos = 0;
    auto it = tagPattern.globalMatch(markup);
    while (it.hasNext()) {
        const auto match = it.next();
        // Text between tags is copied raw, so entities and plain text reach Qt as written.
        out.html += markup.mid(pos, match.capturedStart() - pos);
        pos = match.capturedEnd();
        const Tag tag = ParseTag(match);
        if (tag.name == QLatin1String("right")) {
            out.html +=
                tag.closing ? QStringLiteral("</div>") : QStringLiteral("<div align=\"right\">");
        } else if (tag.name == QLatin1String("hr") && !tag.closing) {
            // The last hr wins. An hr without color sets ruleColor to "".
            out.ruleColor = tag.attributes.value(QStringLiteral("color"));
            out.html += QStringLiteral("<hr>");
        } else if (tag.name == QLatin1String("a")) {
            if (tag.closing) {
                openLink = -1;
                out.html += QStringLiteral("</a>");
            } else {
                // The index is the count before the append: the first link is link:0, the second
                // link:1. A closing tag resets openLink, so icons after a link are never hot.
                openLink = static_cast<int>(out.linkMsgs.size());
                out.linkMsgs.append(tag.attributes.value(QStringLiteral("msg")));
                out.html += QStringLiteral("<a href=\"link:%1\" style=\"text-decoration:none\">")
                                .arg(openLink);
            }
        } else if (tag.name == QLatin1String("icon") && !tag.closing) {
            // An icon is hot only inside a link whose index equals hotLink. Because openLink must
            // be at least 0, a hotLink of -1 never matches.
            out.html += IconTag(tag, openLink >= 0 && openLink == hotLink);
        } else {
            // Unknown tags, closing hr and closing icon are copied exactly as matched.
            out.html += match.captured(0);
        }
    }
    out.html += markup.mid(pos);
    return out;
}

int BalloonLinkIndex(const QString& address) {
    // The whole address must match: "link:12" gives 12, while "link:" and "link:-1" give -1.
    static const QRegularExpression pattern(QStringLiteral("^link:(\\d+)$"));
    const auto match = pattern.match(address);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

}  // namespace updrift
