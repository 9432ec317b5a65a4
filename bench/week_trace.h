// A week of one-second ticks: a working day on battery and nights on AC
// power, as a notebook sees it. Deterministic.
#pragma once

#include <vector>

#include "replay/trace.h"

namespace kelvo {

constexpr int kWeekTicks = 7 * 86400;
std::vector<TraceTick> WeekTrace();

}  // namespace kelvo
