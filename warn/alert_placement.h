// The three alert windows' common layout, and where each goes: they meet
// at the centre of the screen, each in its quarter (warn/warning_table.h),
// so that all three can be open at once and the lower-right quarter stays
// free.
#pragma once

#include "platform/form_geometry.h"
#include "platform/types.h"
#include "warn/warning_table.h"

namespace kelvo {

inline constexpr double kAlertClientWidth = 2175;
inline constexpr double kAlertClientHeight = 735;
inline constexpr TwipsRect kAlertButton{120, 120, 1935, 495};  // cmdOK

// Left and top edges of the window, by its outer size (frame and title bar
// included), all in twips. Not rounded: the halves of the screen may be
// fractions. A form that is no alert window is centred.
TwipsPoint AlertPlacement(FormId form, const ScreenMetrics& screen, double outerWidth, double outerHeight);

}  // namespace kelvo
