// The screens in twips, as the forms place themselves on them.
#pragma once

#include "platform/form_geometry.h"
#include "platform/platform.h"

namespace kelvo {

// Size in twips and twips per pixel from the screen's logical resolution
// (96 dots per inch when it gives none); zero size when there is no screen.
ScreenMetrics PrimaryScreenMetrics();

// Where the windows open on a desktop of several monitors: the place of the
// tray icons, or of the pointer at the press that opened the menu, in
// pixels of the whole desktop. Until one is given, the primary monitor.
void SetFormAnchor(PixelPoint anchor);
// "The screen" for the forms: the monitor that holds the anchor (see
// MonitorForAnchor), with its place on the desktop.
ScreenMetrics FormScreenMetrics();

}  // namespace kelvo
