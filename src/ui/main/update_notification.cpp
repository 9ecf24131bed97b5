#include "ui/main/update_notification.h"

#include "ui/main/resources.h"

namespace updrift {

QString UpdateNotificationText() {
    constexpr int kLinkWidth = 76;
    constexpr int kLinkHeight = 22;
    QString text = QString::asprintf(kUpdateNotificationFormat, IDI_LINK_YES, kLinkWidth,
                                     kLinkHeight, IDI_LINK_NO, kLinkWidth, kLinkHeight);
    text.truncate(1023);  // the text's buffer holds 1,024 characters with its end
    return text;
}

}  // namespace updrift
