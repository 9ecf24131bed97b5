// Dialog units of the main window's layout, converted to pixels with the factors that make its
// 313 x 86 units the skin's 468 x 138 pixels.
#pragma once

#include <QRect>

namespace updrift {

inline constexpr int kWindowWidthPx = 468;
inline constexpr int kWindowHeightPx = 138;
inline constexpr int kWindowWidthDu = 313;
inline constexpr int kWindowHeightDu = 86;

constexpr int DuToPxX(int du) {
    return (2 * du * kWindowWidthPx + kWindowWidthDu) / (2 * kWindowWidthDu);
}
constexpr int DuToPxY(int du) {
    return (2 * du * kWindowHeightPx + kWindowHeightDu) / (2 * kWindowHeightDu);
}
constexpr QRect DuRect(int x, int y, int width, int height) {
    return QRect(DuToPxX(x), DuToPxY(y), DuToPxX(width), DuToPxY(height));
}

}  // namespace updrift
