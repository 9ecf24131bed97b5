// Icons of the results dialog: a row's program icon and the dialog's own icon.
#pragma once

#include <QIcon>
#include <QPixmap>

#include "core/icon_image.h"

namespace updrift {

// The icon scaled to size x size. A resource icon comes from ":/res/<id>.png", or a plainly
// drawn stand-in when the resources lack it; decoded pixels are drawn as they are. A null
// handle or an empty image gives a null pixmap (nothing is drawn).
QPixmap RowIconPixmap(const IconHandle& icon, int size);

// The application icon (resource 128) in its 16, 32 and 48 pixel forms.
QIcon ApplicationIcon();

}  // namespace updrift
