// Where a tray icon's menu opens: beside the icon, as the notification area
// of the original desktop does, never under the pointer. Below the icon when
// it fits there, else above it; starting at the icon's left edge when it
// fits, else ending at its right edge. The pointer, which is on the icon,
// is then outside the menu, so neither the second press of a double click
// nor a press to close the menu picks an item.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace kelvo {

// icon: where the icon is (or a 1 x 1 rectangle at the press); screen: the
// area the menu must stay in. The menu's top-left corner.
QPoint MenuPlace(const QRect& icon, const QSize& menu, const QRect& screen);

}  // namespace kelvo
