// Change-point history and the remaining-time estimate.
#pragma once

#include "core/monitor_state.h"

namespace kelvo {

// Makes the reading at index 0 the newest change point.
void ShiftHistory(MonitorState& s);
// Recomputes Rate(1..Points-1), Rate(0) and Remaining from the history.
void EstimateRemaining(MonitorState& s);

}  // namespace kelvo
