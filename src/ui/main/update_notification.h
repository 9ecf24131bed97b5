// The text of the new-version balloon, in the balloon's markup (see balloon_markup.h).
#pragma once

#include <QString>

namespace updrift {

// Six placeholders: the "Yes" image id, its width and height, then the same for "No".
inline constexpr char kUpdateNotificationFormat[] =
    "<h4><font color=orange>Updrift Update Notification</font></h4><br><hr color=blue><br>"
    "Updrit new version is available now.<br>Current version is not supported by our "
    "platform.<br><br>Click <b>Yes</b> to free download the new version or click <b>No</b> to "
    "quit the program.\r\n\r\n<right><a msg=\"IDC_BTN_YES\"><icon idres=%d style=g hotstyle "
    "width=%d height=%d></a>  <a msg=\"IDC_BTN_NO\"><icon idres=%d style=g hotstyle width=%d "
    "height=%d></a></right><br>";

// The balloon's offset from the bottom-right corner of the screen's available area.
inline constexpr int kNotificationOffsetX = 465;
inline constexpr int kNotificationOffsetY = 165;

// The format filled in: images 160 ("Yes") and 159 ("No"), each drawn 76 x 22.
QString UpdateNotificationText();

}  // namespace updrift
