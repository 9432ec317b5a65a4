/*
 * Converts twips to pixels, centres windows and encodes tray messages as coordinates, using only
 * the numbers passed in.
 */
#include "platform/form_geometry.h"

#include <cmath>

#include "platform/rounding.h"

namespace kelvo {

int TwipsToPixels(double twips, double twipsPerPixel) {
    // Also keeps a zero ratio out of the division. At 15 twips per pixel, 22.5 and 37.5 twips both
    // give 2.
    if (twipsPerPixel <= 0) return 0;
    return RoundHalfEven(twips / twipsPerPixel);
}

PixelRect ToPixels(const TwipsRect& rect, const ScreenMetrics& screen) {
    return {TwipsToPixels(rect.left, screen.twipsPerPixelX), TwipsToPixels(rect.top, screen.twipsPerPixelY),
            TwipsToPixels(rect.width, screen.twipsPerPixelX), TwipsToPixels(rect.height, screen.twipsPerPixelY)};
}

TwipsPoint CentredOnScreen(const ScreenMetrics& screen, double outerWidth, double outerHeight) {
    return {(screen.widthTwips - outerWidth) / 2, (screen.heightTwips - outerHeight) / 2};
}

float TrayMessageToTwips(std::uint32_t mouseMessage, double twipsPerPixelX) {
    const double perPixel = std::nearbyint(twipsPerPixelX);
    // At least 1, or a ratio rounding to 0 would erase the message; 14.4 counts as 14, so 512
    // becomes 7168.
    return static_cast<float>(mouseMessage * (perPixel < 1 ? 1 : perPixel));
}

}  // namespace kelvo
