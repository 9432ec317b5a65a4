// Places and sizes of forms and controls are given in twips (1440 to the
// inch); the desktop works in pixels. These are the conversions between the
// two, with no toolkit involved.
#pragma once

#include <cstdint>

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

// Left and top edges that centre a window of this outer size on the screen.
TwipsPoint CentredOnScreen(const ScreenMetrics& screen, double outerWidth, double outerHeight);

// The X coordinate, in twips, that carries a tray mouse message to a form:
// the message as pixels times the whole twips per pixel, so that the form's
// rounding division gives the number back at any screen resolution.
float TrayMessageToTwips(std::uint32_t mouseMessage, double twipsPerPixelX);

}  // namespace kelvo
