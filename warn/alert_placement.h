// The three alert windows: what sets each apart, their common layout, and
// where each goes. They meet at the centre of the screen, 30 minutes above
// left, 15 minutes above right, 5 minutes below left, so that all three can
// be open at once and the lower-right quarter stays free.
#pragma once

#include <array>

#include "platform/form_geometry.h"
#include "platform/types.h"

namespace kelvo {

struct AlertSpec {
    FormId form;
    const char* title;
    const char* buttonText;
    int intervalMs;  // how often the window raises itself
};

inline constexpr std::array<AlertSpec, 3> kAlertSpecs{{
    {FormId::frm30min, "残量注意", "残り３０分を切りました", 3000},
    {FormId::frm15min, "残量警報", "残り１５分を切りました", 2000},
    {FormId::frm05min, "残量警告", "残り５分を切りました", 1000},
}};

// nullptr for a form that is not an alert window.
const AlertSpec* AlertSpecOf(FormId form);

inline constexpr double kAlertClientWidth = 2175;
inline constexpr double kAlertClientHeight = 735;
inline constexpr TwipsRect kAlertButton{120, 120, 1935, 495};  // cmdOK

// Left and top edges of the window, by its outer size (frame and title bar
// included), all in twips. Not rounded: the halves of the screen may be
// fractions.
TwipsPoint AlertPlacement(FormId form, const ScreenMetrics& screen, double outerWidth, double outerHeight);

}  // namespace kelvo
