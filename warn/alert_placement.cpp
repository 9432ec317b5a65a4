/*
 * Puts one corner of an alert window at the screen's centre, taking its full width off for a left
 * quarter and its full height for an upper one.
 */
#include "warn/alert_placement.h"

namespace kelvo {

TwipsPoint AlertPlacement(FormId form, const ScreenMetrics& screen, double outerWidth, double outerHeight) {
    const Warning* warning = WarningOf(form);
    if (warning == nullptr) return CentredOnScreen(screen, outerWidth, outerHeight);
    const double midX = screen.leftTwips + screen.widthTwips / 2;
    const double midY = screen.topTwips + screen.heightTwips / 2;
    switch (warning->quarter) {
        case ScreenQuarter::UpperLeft: return {midX - outerWidth, midY - outerHeight};
        case ScreenQuarter::UpperRight: return {midX, midY - outerHeight};
        case ScreenQuarter::LowerLeft: return {midX - outerWidth, midY};
    }
    // Reached only with a quarter the switch does not list.
    return CentredOnScreen(screen, outerWidth, outerHeight);
}

}  // namespace kelvo
