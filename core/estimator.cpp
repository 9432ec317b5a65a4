/*
 * Turns the history of level changes into a time in seconds. ShiftHistory first stores the reading
 * at index 0 as a point; EstimateRemaining then derives seconds per percent between neighbouring
 * points, averages those that fit the present source and multiplies by the percent still to go.
 */
#include "core/estimator.h"

#include <algorithm>
#include <cmath>

#include "platform/rounding.h"

namespace kelvo {

namespace {

constexpr float kChargeMin = 6, kChargeMax = 600;
constexpr float kDischargeMin = -360, kDischargeMax = -6;
constexpr int kLeastAcceptedRates = 2;
constexpr std::int32_t kFullPercent = 100;

}  // namespace

void ShiftHistory(MonitorState& s) {
    // Runs from the old end so that no slot is overwritten before it is copied; the oldest point
    // drops out.
    for (int n = kHistoryDepth; n >= 1; --n) {
        s.Percent[n] = s.Percent[n - 1];
        s.Stamp[n] = s.Stamp[n - 1];
    }
    if (s.Points < kHistoryDepth) s.Points = static_cast<std::int16_t>(s.Points + 1);
}

void EstimateRemaining(MonitorState& s) {
    const int points = std::clamp<int>(s.Points, 0, kHistoryDepth);
    for (int n = 1; n <= points - 1; ++n) {
        const auto levelChange = static_cast<std::int16_t>(s.Percent[n] - s.Percent[n + 1]);
        std::int32_t duration = s.Stamp[n] - s.Stamp[n + 1];
        // The clock restarts daily: from kSecondsPerDay - 10 to 10 the sum gives 20 seconds.
        if (duration < 0) duration += kSecondsPerDay;
        // Charging gives positive rates, discharging negative ones; 0 lies outside both accepted
        // ranges.
        s.Rate[n] =
            levelChange != 0 && duration != 0 ? static_cast<float>(static_cast<double>(duration) / levelChange) : 0.0f;
    }

    const int window = std::min<int>(s.Count, points);
    float chargeSum = 0, dischargeSum = 0;
    int chargeCount = 0, dischargeCount = 0;
    for (int n = 1; n <= window - 1; ++n) {
        const float rate = s.Rate[n];
        if (rate >= kChargeMin && rate <= kChargeMax) {
            chargeSum += rate;
            ++chargeCount;
        }
        if (rate >= kDischargeMin && rate <= kDischargeMax) {
            dischargeSum += rate;
            ++dischargeCount;
        }
    }

    s.Rate[0] = 0;
    s.Remaining = 0;
    // Percent differences are formed in 32 bits: a hand-edited Reserve can
    // be any 16-bit value.
    if (s.LastACLine == 1 && chargeCount >= kLeastAcceptedRates) {
        s.Rate[0] = chargeSum / static_cast<float>(chargeCount);
        s.Remaining =
            RoundHalfEven(static_cast<double>(s.Rate[0]) * (kFullPercent - static_cast<std::int32_t>(s.Percent[0])));
    } else if (s.LastACLine == 0 && dischargeCount >= kLeastAcceptedRates) {
        // Rates of -60 and -80 average to 70; at 50 percent with Reserve 10 that leaves 70 * 40 =
        // 2800 seconds.
        s.Rate[0] = -(dischargeSum / static_cast<float>(dischargeCount));
        s.Remaining =
            RoundHalfEven(static_cast<double>(s.Rate[0]) * (static_cast<std::int32_t>(s.Percent[0]) - s.Reserve));
    }
    // A level below Reserve would give a negative time.
    if (s.Remaining < 0) s.Remaining = 0;
}

}  // namespace kelvo
