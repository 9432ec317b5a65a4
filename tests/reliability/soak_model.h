// A random but plausible month of power readings for the soak test: long
// discharges and charges at changing rates, plugging in and out, and now
// and then a glitch (a level of 255 or a jump, a line status of 255), a
// suspend, a daylight-saving step or a clock held back.
#pragma once

#include <cstdint>
#include <vector>

#include "replay/trace.h"

namespace kelvo::testing {

struct SoakTraceStats {
    long plugs = 0, unplugs = 0, levelGlitches = 0, lineGlitches = 0, suspends = 0, clockSteps = 0;
};

// One tick a second for `ticks` ticks, the same for the same seed.
std::vector<TraceTick> MakeSoakTrace(std::uint32_t seed, long ticks, SoakTraceStats& stats);

}  // namespace kelvo::testing
