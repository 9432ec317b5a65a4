#include "warn/alert_placement.h"

namespace kelvo {

const AlertSpec* AlertSpecOf(FormId form) {
    for (const AlertSpec& spec : kAlertSpecs)
        if (spec.form == form) return &spec;
    return nullptr;
}

TwipsPoint AlertPlacement(FormId form, const ScreenMetrics& screen, double outerWidth, double outerHeight) {
    const double midX = screen.widthTwips / 2;
    const double midY = screen.heightTwips / 2;
    switch (form) {
        case FormId::frm30min: return {midX - outerWidth, midY - outerHeight};
        case FormId::frm15min: return {midX, midY - outerHeight};
        case FormId::frm05min: return {midX - outerWidth, midY};
        default: return CentredOnScreen(screen, outerWidth, outerHeight);
    }
}

}  // namespace kelvo
