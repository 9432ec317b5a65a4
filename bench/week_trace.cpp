/*
 * Simulates a battery second by second, one percent step at a time, with a fixed-seed generator
 * for the length of each step, so that each call returns the same ticks.
 */
#include "bench/week_trace.h"

#include <cstdint>

namespace kelvo {

std::vector<TraceTick> WeekTrace() {
    std::vector<TraceTick> ticks;
    ticks.reserve(kWeekTicks);
    std::uint32_t seed = 1;
    // The spread is 80 to 120 percent of base: jitter(150) gives 120..180 seconds. Unsigned
    // arithmetic wraps by definition, and the upper bits are used because the low ones of such a
    // generator repeat quickly.
    auto jitter = [&seed](int base) {
        seed = seed * 1664525u + 1013904223u;
        return base * 8 / 10 + static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(base * 4 / 10 + 1));
    };
    int percent = 100;
    bool onBattery = true;
    int secondsLeftAtLevel = jitter(150);
    for (int t = 0; t < kWeekTicks; ++t) {
        const int clock = t % 86400;
        // Unplugged from 08:00 until the battery runs low; plugged in again
        // then, and at the latest at 20:00.
        const bool wantBattery = clock >= 8 * 3600 && clock < 20 * 3600 && percent > 5;
        if (wantBattery != onBattery) {
            onBattery = wantBattery;
            secondsLeftAtLevel = jitter(onBattery ? 150 : 60);
        }
        if (--secondsLeftAtLevel <= 0) {
            if (onBattery && percent > 0) --percent;
            if (!onBattery && percent < 100) ++percent;
            secondsLeftAtLevel = jitter(onBattery ? 150 : (percent < 90 ? 60 : 130));
        }
        ticks.push_back({static_cast<float>(clock) + 0.25f, static_cast<std::uint8_t>(onBattery ? 0 : 1),
                         static_cast<std::uint8_t>(percent)});
    }
    return ticks;
}

}  // namespace kelvo
