#include "platform/qt/menu_place.h"

#include <algorithm>

namespace kelvo {

QPoint MenuPlace(const QRect& icon, const QSize& menu, const QRect& screen) {
    int y = icon.bottom() + 1;
    if (y + menu.height() > screen.bottom() + 1) {
        y = icon.top() - menu.height();
        // Room on neither side (a menu taller than the screen): the screen's top.
        if (y < screen.top()) y = screen.top();
    }
    int x = icon.left();
    if (x + menu.width() > screen.right() + 1) x = icon.right() + 1 - menu.width();
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - menu.width()));
    return {x, y};
}

}  // namespace kelvo
