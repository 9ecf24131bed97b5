// The new-version balloon's small markup language, turned into Qt rich text.
//
// Understood: <h4>, <font color=...>, <br>, <hr color=...>, <b>, <right> (a right-aligned
// block), <a msg="..."> (a link whose message is reported when clicked) and
// <icon idres=N style=g hotstyle width=W height=H> (image N of the program, drawn W x H; style g
// greys it, hotstyle is the style while the pointer is over its link, no effect when it has no
// value). Other tags pass through for Qt to render or ignore.
#pragma once

#include <QString>
#include <QStringList>

namespace updrift {

struct BalloonRichText {
    QString html;          // Qt rich text; links are "link:<index>", images "icon:<id>[?g]"
    QStringList linkMsgs;  // msg of each link, by index
    QString ruleColor;     // colour of the <hr>, "" when it names none
};

// hotLink: index of the link under the pointer, -1 for none.
BalloonRichText BalloonToRichText(const QString& markup, int hotLink = -1);

// The index of a link address made by BalloonToRichText, -1 for any other address.
int BalloonLinkIndex(const QString& address);

}  // namespace updrift
