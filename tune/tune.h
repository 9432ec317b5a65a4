// kelvo-tune: a trace replayed under every Step and Count the settings
// dialog offers, each estimate held against the moment the level really
// reached the reserve.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "replay/trace.h"
#include "settings/settings_data.h"
#include "warn/warning_table.h"

namespace kelvo {

struct TunePair {
    std::int16_t step = kSettings[SettingIndex("Step")].absent;
    std::int16_t count = kSettings[SettingIndex("Count")].absent;
    friend bool operator==(const TunePair&, const TunePair&) = default;
};

// The settings dialog's Step options times its Count options, in the
// dialog's order.
std::vector<TunePair> DialogPairs();

// The warnings' minutes left, longest first, as the warnings table gives them.
inline constexpr std::array<int, kWarnings.size()> kWarningMinutes = [] {
    std::array<int, kWarnings.size()> minutes{};
    for (std::size_t w = 0; w < kWarnings.size(); ++w)
        minutes[w] = kWarnings[w].fireAt / 60;
    return minutes;
}();

// One warning over the discharges whose spell on battery began before its
// true moment (the reserve less `minutes`): a spell that starts later gives
// it no chance to come on time.
struct WarningResult {
    int minutes = 0;
    std::vector<std::size_t> discharges;  // indexes into TuneReport::discharges
    // Per discharge above: how many minutes before the true moment it fired;
    // negative when late, nullopt when it did not fire in that spell.
    std::vector<std::optional<double>> leadMinutes;
};

struct PairResult {
    TunePair pair;
    bool current = false;  // the settings in force
    bool offered = true;   // one of the dialog's pairs
    // The ticks on battery before the level first reached the reserve, in
    // a spell on battery that began above it: the ticks with a true time
    // left, the ones scored.
    std::size_t truthTicks = 0;
    std::size_t shownTicks = 0;  // of those, the ticks that showed an estimate
    // Errors over the ticks that showed an estimate: the mean, and the 90th
    // percentile by nearest rank (the smallest error that at least 90% of
    // those ticks stay within).
    std::optional<double> meanErrorMinutes;
    std::optional<double> p90ErrorMinutes;
    // The mean over the common ticks (TuneReport::commonTicks): what the
    // pairs are ranked by. A pair outside the common set has one only when
    // it showed an estimate on all of them.
    std::optional<double> commonMeanErrorMinutes;
    // One of the dialog's pairs that showed an estimate at all: the common
    // ticks are those where every such pair showed one.
    bool inCommon = false;
    std::array<WarningResult, kWarningMinutes.size()> warnings;
};

// A spell on battery that began above the reserve and in which the level
// reached it.
struct Discharge {
    double startSeconds = 0;    // since the trace's first tick
    double reserveSeconds = 0;  // the first tick at or below the reserve
};

struct TuneOptions {
    TunePair current;
    std::int16_t reserve = kSettings[SettingIndex("Reserve")].absent;
};

struct TuneReport {
    std::int16_t reserve = 0;
    std::size_t ticks = 0;
    std::vector<Discharge> discharges;
    std::vector<PairResult> pairs;  // the dialog's pairs, then the current one if it is not among them
    // Scored ticks where every one of the dialog's pairs that showed an
    // estimate at all showed one.
    std::size_t commonTicks = 0;
    // The offered pair with the least error on the common ticks (on its own
    // ticks when there are none).
    std::optional<std::size_t> best;
    std::size_t currentIndex = 0;
};

// What the pairs are ranked by: the mean error on the common ticks, or each
// pair's own mean when there are none.
std::optional<double> TuneScore(const TuneReport& report, const PairResult& result);

// Called now and then with the share of the work done, 0..1.
using TuneProgress = std::function<void(double)>;

// False, with a message, when no spell on battery runs down to the reserve
// from above it: there is then nothing to hold the estimates against.
bool RunTune(const std::vector<TraceTick>& ticks, const TuneOptions& options, TuneReport& report, std::string& error,
             const TuneProgress& progress = {});

}  // namespace kelvo
