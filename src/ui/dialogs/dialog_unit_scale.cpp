/*
 * Converts dialog units to pixels from one font's metrics. The constructor measures the font's
 * average character width and height once, and X, Y and Rect scale by those values with rounding.
 */
#include "ui/dialogs/dialog_unit_scale.h"

#include <QApplication>
#include <QFontMetrics>
#include <QString>

namespace updrift {

namespace {

// Rounded a * b / c, as the platform scales dialog units.
int MulDiv(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    // Works in long long so the product cannot overflow int, and rounds half away from zero:
    // MulDiv(5, 7, 4) = (35+2)/4 = 9 and MulDiv(-5, 7, 4) = (-35-2)/4 = -9.
    return static_cast<int>(product >= 0 ? (product + c / 2) / c : (product - c / 2) / c);
}

}  // namespace

DialogUnitScale::DialogUnitScale(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // For an alphabet 364 pixels wide: 364/26 = 14, then (14+1)/2 = 7, and X(8) gives 14. The
    // lower bound of 1 keeps a degenerate font from zeroing every size.
    baseX_ = std::max(1, (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2);
    baseY_ = std::max(1, metrics.height());
}

int DialogUnitScale::X(int units) const {
    return MulDiv(units, baseX_, 4);
}
int DialogUnitScale::Y(int units) const {
    return MulDiv(units, baseY_, 8);
}

QRect DialogUnitScale::Rect(int x, int y, int width, int height) const {
    return QRect(X(x), Y(y), X(width), Y(height));
}

QFont DialogFont() {
    QFont font = QApplication::font();
    font.setPointSize(9);
    return font;
}

}  // namespace updrift
