/*
 * Converts form positions between twips and pixels, centres a form on a screen and picks the
 * monitor nearest to a point.
 */
#include "platform/form_geometry.h"

#include <cmath>

#include "platform/rounding.h"

namespace kelvo {

int TwipsToPixels(double twips, double twipsPerPixel) {
    // An unset or negative scale gives 0 instead of a division by zero.
    if (twipsPerPixel <= 0) return 0;
    return RoundHalfEven(twips / twipsPerPixel);
}

PixelRect ToPixels(const TwipsRect& rect, const ScreenMetrics& screen) {
    return {TwipsToPixels(rect.left, screen.twipsPerPixelX), TwipsToPixels(rect.top, screen.twipsPerPixelY),
            TwipsToPixels(rect.width, screen.twipsPerPixelX), TwipsToPixels(rect.height, screen.twipsPerPixelY)};
}

// A form 4800 twips wide on a screen of 28800 starting at 0 gets left 12000. One wider than the
// screen starts before its left edge.
TwipsPoint CentredOnScreen(const ScreenMetrics& screen, double outerWidth, double outerHeight) {
    return {screen.leftTwips + (screen.widthTwips - outerWidth) / 2,
            screen.topTwips + (screen.heightTwips - outerHeight) / 2};
}

// Returns 0 for an empty list too, so callers must check that before indexing.
std::size_t MonitorForAnchor(std::span<const PixelRect> monitors, PixelPoint anchor) {
    std::size_t best = 0;
    long long bestDistance = -1;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const PixelRect& m = monitors[i];
        // How far the anchor lies outside the monitor on each axis (0 inside).
        const long long dx = anchor.x < m.left              ? m.left - anchor.x
                             : anchor.x >= m.left + m.width ? anchor.x - (m.left + m.width - 1)
                                                            : 0;
        // The bottom edge is exclusive: with top 0 and height 1080, y 1079 is inside and y 1080
        // lies 1 outside.
        const long long dy = anchor.y < m.top               ? m.top - anchor.y
                             : anchor.y >= m.top + m.height ? anchor.y - (m.top + m.height - 1)
                                                            : 0;
        const long long distance = dx * dx + dy * dy;
        // -1 means nothing measured yet. On a tie the earlier monitor stays.
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

ScreenMetrics MonitorScreen(const PixelRect& monitor, double twipsPerPixelX, double twipsPerPixelY) {
    ScreenMetrics screen;
    screen.twipsPerPixelX = twipsPerPixelX;
    screen.twipsPerPixelY = twipsPerPixelY;
    screen.widthTwips = monitor.width * twipsPerPixelX;
    screen.heightTwips = monitor.height * twipsPerPixelY;
    screen.leftTwips = monitor.left * twipsPerPixelX;
    screen.topTwips = monitor.top * twipsPerPixelY;
    return screen;
}

float TrayMessageToTwips(std::uint32_t mouseMessage, double twipsPerPixelX) {
    // The scale is rounded to a whole number and is at least 1: message 513 at 14.6 gives 513 * 15
    // = 7695.
    const double perPixel = std::nearbyint(twipsPerPixelX);
    return static_cast<float>(mouseMessage * (perPixel < 1 ? 1 : perPixel));
}

}  // namespace kelvo
