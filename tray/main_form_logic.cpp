#include "tray/main_form_logic.h"

#include "platform/rounding.h"

namespace kelvo {

std::string AboutPrompt(const AppInfo& app) {
    std::string prompt;
    prompt += '"';
    prompt += app.title;
    prompt += "(Task)";
    prompt += '"';
    prompt += "  Version ";
    prompt += std::to_string(app.major);
    prompt += ".";
    prompt += std::to_string(app.minor);
    prompt += "  Revision ";
    prompt += std::to_string(app.revision);
    prompt += '\r';
    prompt += app.legalCopyright;
    return prompt;
}

std::int32_t TrayEventNumber(float xTwips, double twipsPerPixelX) {
    const std::int32_t x = RoundHalfEven(xTwips);
    const std::int32_t perPixel = RoundHalfEven(twipsPerPixelX);
    return perPixel == 0 ? 0 : x / perPixel;
}

}  // namespace kelvo
