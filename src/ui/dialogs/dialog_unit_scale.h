// Dialog units to pixels for the dialogs' fixed layouts, from the dialog font as the layouts
// were drawn for: a horizontal unit is a quarter of the font's average character width, a
// vertical unit an eighth of its height. Texts that fit their controls in one font fit in any.
#pragma once

#include <QFont>
#include <QRect>

namespace updrift {

class DialogUnitScale {
public:
    explicit DialogUnitScale(const QFont& font);

    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int width, int height) const;

private:
    int baseX_;
    int baseY_;
};

// The font of the results and settings dialogs: the desktop's dialog font at 9 points.
QFont DialogFont();

}  // namespace updrift
