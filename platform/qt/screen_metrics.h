// The primary screen in twips, as the forms place themselves on it.
#pragma once

#include "platform/platform.h"

namespace kelvo {

// Size in twips and twips per pixel from the screen's logical resolution
// (96 dots per inch when it gives none); zero size when there is no screen.
ScreenMetrics PrimaryScreenMetrics();

}  // namespace kelvo
