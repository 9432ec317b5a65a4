#include "soak_model.h"

#include <algorithm>
#include <random>

namespace kelvo::testing {

std::vector<TraceTick> MakeSoakTrace(std::uint32_t seed, long ticks, SoakTraceStats& stats) {
    std::mt19937 random(seed);
    auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };

    std::vector<TraceTick> trace;
    trace.reserve(static_cast<std::size_t>(ticks));
    double clock = between(0, 86399) + 0.25;
    double level = between(40, 100);  // the battery's real charge, in percent
    bool onAC = chance(0.5);
    long phaseLeft = between(600, 6 * 3600);
    double perSecond = 1.0 / between(20, 400);  // percent a second, this phase
    int glitchLeft = 0;
    std::uint8_t glitchAC = 0, glitchPercent = 0;

    for (long i = 0; i < ticks; ++i) {
        // The machine's side: plug in or out at the end of a phase, or when empty.
        if (--phaseLeft <= 0 || (!onAC && level <= 1)) {
            onAC = !onAC;
            ++(onAC ? stats.plugs : stats.unplugs);
            phaseLeft = between(600, 6 * 3600);
            perSecond = 1.0 / between(onAC ? 30 : 20, onAC ? 200 : 400);
        }
        if (chance(0.001)) perSecond = 1.0 / between(6, 600);  // the load changes
        level = std::clamp(level + (onAC ? perSecond : -perSecond), 0.0, 100.0);

        // The clock's side.
        double step = 1;
        if (chance(2e-5)) {
            step = between(60, 40000);  // suspend and resume
            ++stats.suspends;
        } else if (chance(5e-6)) {
            step = chance(0.5) ? 3601 : -3599;  // daylight saving
            ++stats.clockSteps;
        } else if (chance(1e-4)) {
            step = between(2, 30);  // held back by a sound or a busy desktop
        }
        clock += step;
        while (clock >= 86400)
            clock -= 86400;
        while (clock < 0)
            clock += 86400;

        // What the reading says.
        std::uint8_t ac = onAC ? 1 : 0;
        auto percent = static_cast<std::uint8_t>(level + 0.5);
        if (glitchLeft == 0 && chance(2e-4)) {
            glitchLeft = between(1, 8);
            const int kind = between(0, 3);
            glitchAC = kind == 0 ? 255 : kind == 3 ? static_cast<std::uint8_t>(1 - ac) : ac;  // 3: a flicker
            glitchPercent = kind == 1 ? 255 : kind == 2 ? static_cast<std::uint8_t>(between(0, 100)) : percent;
            ++(kind == 0 || kind == 3 ? stats.lineGlitches : stats.levelGlitches);
        }
        if (glitchLeft > 0) {
            --glitchLeft;
            ac = glitchAC;
            percent = glitchPercent;
        }
        trace.push_back({static_cast<float>(clock), ac, percent});
    }
    return trace;
}

}  // namespace kelvo::testing
