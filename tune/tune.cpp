#include "tune/tune.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "replay/session.h"
#include "settings/settings_data.h"
#include "warn/warning_table.h"

namespace kelvo {

namespace {

// The truth every pair is measured against, worked out once per trace and
// kept per discharge, not per tick: a long trace costs only its ticks.
struct Truth {
    // A discharge's ticks: from the first of its spell on battery, scored
    // up to the first that reached the reserve, to the end of the spell.
    struct Spell {
        std::size_t first = 0, reach = 0, end = 0;
    };
    std::vector<Spell> spells;  // one per discharge, in order
    std::vector<Discharge> discharges;
    bool startsAtReserve = false;  // some spell on battery began at or below the reserve
};

Truth FindTruth(const std::vector<TraceTick>& ticks, std::int16_t reserve) {
    Truth truth;
    ClockUnwrapper unwrap;
    bool inSpell = false;
    std::size_t first = 0;
    // The tick that first reached the reserve in this spell, or none (a
    // plain index: GCC 12 at -O3 warns that an optional here may be unset).
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::size_t reach = kNone;
    double startSeconds = 0, reachSeconds = 0;
    const auto close = [&](std::size_t end) {
        if (reach == first) {
            // A spell that starts at the reserve has no time left to
            // measure, even where the level bobs above it later.
            truth.startsAtReserve = true;
        } else if (reach != kNone) {
            truth.spells.push_back({first, reach, end});
            truth.discharges.push_back({startSeconds, reachSeconds});
        }
        inSpell = false;
    };
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const double now = unwrap.Next(ticks[i].clock);
        const bool battery = ticks[i].acLine == 0;
        if (!battery) {
            if (inSpell) close(i);
            continue;
        }
        if (!inSpell) {
            inSpell = true;
            first = i;
            startSeconds = now;
            reach = kNone;
        }
        if (reach == kNone && ticks[i].percent <= reserve) {
            reach = i;
            reachSeconds = now;
        }
    }
    if (inSpell) close(ticks.size());
    return truth;
}

// One pair replayed. `tickErrors` gets the error in seconds of every tick
// with a known true time left, in order, or -1 where no estimate was shown.
PairResult ReplayPair(const std::vector<TraceTick>& ticks, const Truth& truth, TunePair pair, std::int16_t reserve,
                      const std::function<void(std::size_t)>& tickProgress, std::vector<float>& tickErrors) {
    PairResult result;
    result.pair = pair;
    const std::size_t discharges = truth.discharges.size();
    // Per warning and discharge: where its result goes, or -1 when the
    // spell began after the warning's true moment.
    std::array<std::vector<int>, kWarningMinutes.size()> slot;
    for (std::size_t w = 0; w < kWarningMinutes.size(); ++w) {
        WarningResult& warning = result.warnings[w];
        warning.minutes = kWarningMinutes[w];
        slot[w].assign(discharges, -1);
        for (std::size_t d = 0; d < discharges; ++d) {
            const Discharge& spell = truth.discharges[d];
            if (spell.startSeconds > spell.reserveSeconds - warning.minutes * 60.0) continue;
            slot[w][d] = static_cast<int>(warning.discharges.size());
            warning.discharges.push_back(d);
        }
        warning.leadMinutes.assign(warning.discharges.size(), std::nullopt);
    }

    // Sounds and windows off: the latches move exactly as with them on, and
    // nothing is played or opened to record.
    SettingValues settings = AbsentSettingValues();
    settings[SettingIndex("Step")] = pair.step;
    settings[SettingIndex("Count")] = pair.count;
    settings[SettingIndex("Reserve")] = reserve;
    settings[SettingIndex("Talk")] = settings[SettingIndex("Window")] = kFalse;
    std::optional<float> firstClock;
    if (!ticks.empty()) firstClock = ticks.front().clock;
    ReplaySession session(settings, CodePage::Utf8, firstClock);
    const MonitorState& state = session.engine.state;

    tickErrors.clear();
    double errorSum = 0;
    std::size_t shown = 0;
    constexpr std::size_t kProgressEvery = 1 << 16;
    ClockUnwrapper unwrap;
    std::size_t spell = 0;  // the discharge at or after this tick
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const AlarmLatches before = state.AlarmFlags;
        session.Feed(ticks[i]);
        const double now = unwrap.Next(ticks[i].clock);
        while (spell < truth.spells.size() && i >= truth.spells[spell].end)
            ++spell;
        const bool inDischarge = spell < truth.spells.size() && i >= truth.spells[spell].first;
        const int discharge = inDischarge ? static_cast<int>(spell) : -1;
        // Ticks from the first reach on have nothing left to estimate.
        if (inDischarge && i < truth.spells[spell].reach && state.LastACLine == 0) {
            const double reserveAt = truth.discharges[spell].reserveSeconds;
            ++result.truthTicks;
            if (state.Remaining > 0) {
                const double error = std::fabs(static_cast<double>(state.Remaining) - (reserveAt - now));
                tickErrors.push_back(static_cast<float>(error));
                errorSum += error;
                ++shown;
            } else {
                tickErrors.push_back(-1);
            }
        }
        const Warning* warning = WarningGiven(before, state.AlarmFlags);
        const int given = warning ? static_cast<int>(warning - kWarnings.data()) : -1;
        if (given >= 0 && discharge >= 0) {
            const auto w = static_cast<std::size_t>(given);
            const auto d = static_cast<std::size_t>(discharge);
            if (slot[w][d] >= 0) {
                std::optional<double>& lead = result.warnings[w].leadMinutes[static_cast<std::size_t>(slot[w][d])];
                const double trueMoment = truth.discharges[d].reserveSeconds - kWarningMinutes[w] * 60.0;
                if (!lead) lead = (trueMoment - now) / 60;
            }
        }
        if (tickProgress && (i + 1) % kProgressEvery == 0) tickProgress(kProgressEvery);
    }
    if (tickProgress) tickProgress(ticks.size() % kProgressEvery);

    result.shownTicks = shown;
    if (shown > 0) {
        std::vector<float> errors;
        errors.reserve(shown);
        for (const float e : tickErrors)
            if (e >= 0) errors.push_back(e);
        result.meanErrorMinutes = errorSum / static_cast<double>(errors.size()) / 60;
        // Nearest rank: the smallest error that at least 90% of the ticks
        // stay within.
        const std::size_t rank = (errors.size() * 9 + 9) / 10 - 1;
        std::nth_element(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(rank), errors.end());
        result.p90ErrorMinutes = static_cast<double>(errors[rank]) / 60;
    }
    return result;
}

}  // namespace

std::vector<TunePair> DialogPairs() {
    const Setting& steps = kSettings[SettingIndex("Step")];
    const Setting& counts = kSettings[SettingIndex("Count")];
    std::vector<TunePair> pairs;
    for (int s = 0; s < steps.choiceCount; ++s)
        for (int c = 0; c < counts.choiceCount; ++c)
            pairs.push_back(
                {steps.choices[static_cast<std::size_t>(s)].value, counts.choices[static_cast<std::size_t>(c)].value});
    return pairs;
}

std::optional<double> TuneScore(const TuneReport& report, const PairResult& result) {
    return report.commonTicks > 0 ? result.commonMeanErrorMinutes : result.meanErrorMinutes;
}

bool RunTune(const std::vector<TraceTick>& ticks, const TuneOptions& options, TuneReport& report, std::string& error,
             const TuneProgress& progress) {
    report = TuneReport{};
    report.reserve = options.reserve;
    report.ticks = ticks.size();
    const Truth truth = FindTruth(ticks, options.reserve);
    if (truth.discharges.empty()) {
        const std::string reserve = std::to_string(options.reserve) + "%";
        error = truth.startsAtReserve
                    ? "the level is at or below the reserve of " + reserve +
                          " from the start of every spell on battery, so there is no true time left to measure the "
                          "estimates against"
                    : "the level never reaches the reserve of " + reserve +
                          " on battery, so there is no true time left to measure the estimates against";
        return false;
    }
    report.discharges = truth.discharges;

    std::vector<TunePair> pairs = DialogPairs();
    const bool currentOffered = std::find(pairs.begin(), pairs.end(), options.current) != pairs.end();
    if (!currentOffered) pairs.push_back(options.current);

    const double totalTicks = static_cast<double>(ticks.size()) * static_cast<double>(pairs.size());
    std::size_t doneTicks = 0;
    const auto tickProgress = [&](std::size_t n) {
        doneTicks += n;
        if (progress && totalTicks > 0) progress(static_cast<double>(doneTicks) / totalTicks);
    };
    std::vector<std::vector<float>> tickErrors(pairs.size());
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        PairResult result = ReplayPair(ticks, truth, pairs[p], options.reserve, tickProgress, tickErrors[p]);
        result.current = pairs[p] == options.current;
        result.offered = currentOffered || p + 1 < pairs.size();
        if (result.current) report.currentIndex = p;
        report.pairs.push_back(std::move(result));
    }

    // A pair that shows its first estimate later is spared the errors of
    // the early ticks, so pairs are ranked on the ticks where all of the
    // dialog's pairs showed one. The set is the dialog's alone, so the
    // figures do not hang on the settings in force; a pair that never
    // shows an estimate would leave it empty and is left out of it.
    const std::size_t dialogPairs = currentOffered ? pairs.size() : pairs.size() - 1;
    for (std::size_t p = 0; p < dialogPairs; ++p)
        report.pairs[p].inCommon = report.pairs[p].shownTicks > 0;
    const std::size_t truthTicks = tickErrors.front().size();
    std::vector<double> commonSums(pairs.size(), 0);
    std::vector<std::size_t> commonShown(pairs.size(), 0);
    for (std::size_t k = 0; k < truthTicks; ++k) {
        bool all = true;
        for (std::size_t p = 0; p < dialogPairs && all; ++p)
            all = !report.pairs[p].inCommon || tickErrors[p][k] >= 0;
        if (!all) continue;
        ++report.commonTicks;
        for (std::size_t p = 0; p < pairs.size(); ++p)
            if (tickErrors[p][k] >= 0) {
                commonSums[p] += tickErrors[p][k];
                ++commonShown[p];
            }
    }
    // A pair outside the set has a figure there only when it showed an
    // estimate on every one of its ticks.
    if (report.commonTicks > 0)
        for (std::size_t p = 0; p < pairs.size(); ++p)
            if (commonShown[p] == report.commonTicks)
                report.pairs[p].commonMeanErrorMinutes = commonSums[p] / static_cast<double>(report.commonTicks) / 60;

    for (std::size_t p = 0; p < report.pairs.size(); ++p) {
        const PairResult& r = report.pairs[p];
        if (!r.offered || !TuneScore(report, r)) continue;
        if (!report.best || *TuneScore(report, r) < *TuneScore(report, report.pairs[*report.best])) report.best = p;
    }
    // A tie with the settings in force is no reason to change them.
    const PairResult& current = report.pairs[report.currentIndex];
    if (report.best && current.offered && TuneScore(report, current) &&
        *TuneScore(report, current) == *TuneScore(report, report.pairs[*report.best]))
        report.best = report.currentIndex;
    return true;
}

}  // namespace kelvo
