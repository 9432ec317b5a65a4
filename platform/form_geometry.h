// Places and sizes of forms and controls are given in twips (1440 to the
// inch); the desktop works in pixels. These are the conversions between the
// two, with no toolkit involved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace kelvo {

struct TwipsRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

struct TwipsPoint {
    double left = 0;
    double top = 0;
};

struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Nearest whole pixel, a half going to the even one.
int TwipsToPixels(double twips, double twipsPerPixel);
PixelRect ToPixels(const TwipsRect& rect, const ScreenMetrics& screen);

struct PixelPoint {
    int x = 0;
    int y = 0;
};

// Left and top edges that centre a window of this outer size on the screen.
TwipsPoint CentredOnScreen(const ScreenMetrics& screen, double outerWidth, double outerHeight);

// The monitor the windows open on, by index into `monitors` (pixels, on
// the whole desktop): the one that holds `anchor`, the place of the tray
// icons or, where the tray does not tell, of the pointer at the press that
// opened the menu; else the one nearest to it. 0 when there are none.
std::size_t MonitorForAnchor(std::span<const PixelRect> monitors, PixelPoint anchor);

// That monitor as "the screen": its size and its place, in twips.
ScreenMetrics MonitorScreen(const PixelRect& monitor, double twipsPerPixelX, double twipsPerPixelY);

// The X coordinate, in twips, that carries a tray mouse message to a form:
// the message as pixels times the whole twips per pixel, so that the form's
// rounding division gives the number back at any screen resolution.
float TrayMessageToTwips(std::uint32_t mouseMessage, double twipsPerPixelX);

}  // namespace kelvo
