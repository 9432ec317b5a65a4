// kelvo-tune against traces whose true answers are known by construction.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tune/tune.h"
#include "tune/tune_format.h"

namespace kelvo {
namespace {

// One tick a second from 1000 s: on battery, the level falling one percent
// each `secondsPerPercent(level)` seconds from `from` down to `to`, held
// there for `hold` ticks; then `acTicks` ticks on AC power.
template <typename Rate>
std::vector<TraceTick> Discharge(int from, int to, Rate secondsPerPercent, int hold = 10, int acTicks = 0) {
    std::vector<TraceTick> ticks;
    float clock = 1000;
    auto emit = [&](std::uint8_t ac, int percent) {
        ticks.push_back({clock, ac, static_cast<std::uint8_t>(percent)});
        clock += 1;
        if (clock >= 86400) clock -= 86400;
    };
    for (int level = from; level > to; --level)
        for (int s = 0; s < secondsPerPercent(level); ++s)
            emit(0, level);
    for (int s = 0; s < hold; ++s)
        emit(0, to);
    for (int s = 0; s < acTicks; ++s)
        emit(1, to);
    return ticks;
}

const PairResult& PairOf(const TuneReport& report, std::int16_t step, std::int16_t count) {
    for (const PairResult& r : report.pairs)
        if (r.pair.step == step && r.pair.count == count) return r;
    ADD_FAILURE() << "no pair " << step << "/" << count;
    return report.pairs.front();
}

TEST(TuneTest, PairsAreTheDialogsStepsTimesCounts) {
    const std::vector<TunePair> expected{{1, 7}, {1, 5}, {1, 3}, {3, 7}, {3, 5}, {3, 3}, {5, 7}, {5, 5}, {5, 3}};
    EXPECT_EQ(DialogPairs(), expected);
}

// A constant 120 s per percent: every change point's estimate is the truth,
// and the count-down keeps it so, whatever the step and count.
TEST(TuneTest, ConstantRateIsExactForEveryPair) {
    for (std::int16_t reserve : {0, 5, 10}) {
        SCOPED_TRACE(reserve);
        const auto ticks = Discharge(100, reserve, [](int) { return 120; });
        TuneReport report;
        std::string error;
        ASSERT_TRUE(RunTune(ticks, {{1, 7}, reserve}, report, error)) << error;
        ASSERT_EQ(report.discharges.size(), 1u);
        EXPECT_DOUBLE_EQ(report.discharges[0].reserveSeconds, (100 - reserve) * 120.0);
        ASSERT_EQ(report.pairs.size(), 9u);
        for (const PairResult& r : report.pairs) {
            SCOPED_TRACE(testing::Message() << "step " << r.pair.step << " count " << r.pair.count);
            EXPECT_GT(r.shownTicks, 0u);
            EXPECT_DOUBLE_EQ(r.meanErrorMinutes.value_or(-1), 0);
            EXPECT_DOUBLE_EQ(r.p90ErrorMinutes.value_or(-1), 0);
            EXPECT_DOUBLE_EQ(r.commonMeanErrorMinutes.value_or(-1), 0);
            for (const WarningResult& w : r.warnings) {
                ASSERT_EQ(w.leadMinutes.size(), 1u) << w.minutes;
                EXPECT_DOUBLE_EQ(w.leadMinutes[0].value_or(-99), 0) << w.minutes << "-minute warning";
            }
        }
        // A tie keeps the settings in force.
        EXPECT_EQ(report.best, report.currentIndex);
    }
}

// The load rises: 200 s per percent down to 25%, then 60 s per percent, so
// 25 minutes are left when it changes. The short average follows the new
// rate first; the long one stays hopeful and warns later.
TEST(TuneTest, StepChangeOfLoadFavoursAShortCount) {
    const auto ticks = Discharge(100, 0, [](int level) { return level > 25 ? 200 : 60; });
    TuneReport report;
    std::string error;
    ASSERT_TRUE(RunTune(ticks, {{1, 7}, 0}, report, error)) << error;
    ASSERT_TRUE(report.best);
    EXPECT_EQ(report.pairs[*report.best].pair.count, 3);
    EXPECT_GT(report.commonTicks, 0u);
    for (std::int16_t step : {1, 3, 5}) {
        SCOPED_TRACE(step);
        EXPECT_LT(PairOf(report, step, 3).meanErrorMinutes.value(), PairOf(report, step, 7).meanErrorMinutes.value());
        EXPECT_LT(PairOf(report, step, 3).commonMeanErrorMinutes.value(),
                  PairOf(report, step, 7).commonMeanErrorMinutes.value());
    }
    // The true 30-minute moment came before the change, so every pair is
    // late; Count 7, still averaging in 200 s per percent, the latest.
    const auto lead30 = [&](std::int16_t count) {
        const WarningResult& w = PairOf(report, 1, count).warnings[0];
        EXPECT_EQ(w.leadMinutes.size(), 1u);
        return w.leadMinutes.empty() ? 0 : w.leadMinutes[0].value_or(0);
    };
    EXPECT_LT(lead30(7), lead30(3));
    EXPECT_LT(lead30(3), 0);
    EXPECT_NE(TuneVerdict(report).find("less than the current step 1, count 7"), std::string::npos)
        << TuneVerdict(report);
}

TEST(TuneTest, TraceWithNoDischargeToTheReserveIsRefused) {
    const auto steady = [](int) { return 30; };
    // On battery at 5%, up to 6% for a minute, back to 5%.
    std::vector<TraceTick> bobbing = Discharge(6, 5, [](int) { return 60; });
    bobbing.insert(bobbing.begin(), {999, 0, 5});
    const std::string never = "never reaches the reserve of ";
    const std::string atStart = "is at or below the reserve of ";
    const struct {
        const char* name;
        std::vector<TraceTick> ticks;
        std::int16_t reserve;
        const std::string& message;
    } cases[] = {
        {"empty", {}, 0, never},
        {"stops above the reserve", Discharge(100, 20, steady), 10, never},
        {"reaches it only on AC power", Discharge(100, 20, steady, 0, 50), 20, never},
        {"negative reserve", Discharge(100, 0, steady), -1, never},
        {"one tick at the reserve", {{100, 0, 5}}, 5, atStart},
        {"starts below the reserve", Discharge(8, 3, steady), 10, atStart},
        {"starts at the reserve, bobs above it", bobbing, 5, atStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TuneReport report;
        std::string error;
        EXPECT_FALSE(RunTune(c.ticks, {{1, 7}, c.reserve}, report, error));
        EXPECT_NE(error.find(c.message + std::to_string(c.reserve) + "%"), std::string::npos) << error;
    }
}

// A spell that begins at the reserve has no time left to hold estimates
// against: only the spell that runs down to it is a discharge.
TEST(TuneTest, SpellStartingAtTheReserveIsNoDischarge) {
    std::vector<TraceTick> ticks;
    for (int s = 0; s < 20; ++s)
        ticks.push_back({static_cast<float>(900 + s), 0, 5});
    for (int s = 0; s < 10; ++s)
        ticks.push_back({static_cast<float>(920 + s), 1, 5});
    const std::vector<TraceTick> discharge = Discharge(100, 5, [](int) { return 120; });
    ticks.insert(ticks.end(), discharge.begin(), discharge.end());
    TuneReport report;
    std::string error;
    ASSERT_TRUE(RunTune(ticks, {{1, 7}, 5}, report, error)) << error;
    ASSERT_EQ(report.discharges.size(), 1u);
    EXPECT_DOUBLE_EQ(report.discharges[0].startSeconds, 100.0);  // the clock of its first tick, 1000, less 900
    EXPECT_DOUBLE_EQ(report.discharges[0].reserveSeconds, 100.0 + 95 * 120);
    EXPECT_EQ(PairOf(report, 1, 7).truthTicks, 95u * 120);
}

// A spell on battery that starts 10 minutes before the reserve gives the
// 30- and 15-minute warnings no chance to be on time: they are not counted.
TEST(TuneTest, WarningsCountOnlyWhereTheSpellAllowedThem) {
    const auto ticks = Discharge(15, 5, [](int) { return 60; });
    TuneReport report;
    std::string error;
    ASSERT_TRUE(RunTune(ticks, {{1, 7}, 5}, report, error)) << error;
    const PairResult& r = PairOf(report, 1, 7);
    EXPECT_TRUE(r.warnings[0].discharges.empty());
    EXPECT_TRUE(r.warnings[1].discharges.empty());
    EXPECT_EQ(r.warnings[2].discharges.size(), 1u);
}

// After the level first reaches the reserve the gauge may bob back above
// it; those ticks are not scored, whatever they show, and an unknown
// reading there adds nothing either.
TEST(TuneTest, OnlyTicksBeforeTheFirstReachAreScored) {
    const auto ticks = [](bool unknownAfterReach) {
        std::vector<TraceTick> out = Discharge(
            9, 5, [](int) { return 60; }, 30);
        if (unknownAfterReach) out.push_back({out.back().clock + 1, 0, 255});
        for (int level : {6, 5})
            for (int s = 0; s < (level == 6 ? 120 : 60); ++s)
                out.push_back({out.back().clock + 1, 0, static_cast<std::uint8_t>(level)});
        return out;
    };
    for (const bool unknown : {false, true}) {
        SCOPED_TRACE(unknown);
        TuneReport report;
        std::string error;
        ASSERT_TRUE(RunTune(ticks(unknown), {{1, 7}, 5}, report, error)) << error;
        ASSERT_EQ(report.discharges.size(), 1u);
        EXPECT_DOUBLE_EQ(report.discharges[0].reserveSeconds, 240);
        const PairResult& r = PairOf(report, 1, 7);
        EXPECT_EQ(r.truthTicks, 240u);
        EXPECT_DOUBLE_EQ(r.meanErrorMinutes.value_or(-1), 0);
        EXPECT_DOUBLE_EQ(r.p90ErrorMinutes.value_or(-1), 0);
    }
}

// A pair that never shows an estimate is left out of the common ticks
// instead of emptying them, and the verdict says what it ranked on.
TEST(TuneTest, PairThatNeverShowsIsLeftOutOfTheCommonTicks) {
    const auto ticks = Discharge(12, 5, [](int level) { return level > 8 ? 90 : 50; });
    TuneReport report;
    std::string error;
    ASSERT_TRUE(RunTune(ticks, {{1, 7}, 5}, report, error)) << error;
    EXPECT_GT(report.commonTicks, 0u);
    for (const PairResult& r : report.pairs) {
        SCOPED_TRACE(testing::Message() << "step " << r.pair.step << " count " << r.pair.count);
        EXPECT_EQ(r.inCommon, r.shownTicks > 0);
        EXPECT_EQ(r.commonMeanErrorMinutes.has_value(), r.inCommon);
        if (r.pair.step == 5) {
            EXPECT_EQ(r.shownTicks, 0u);
        }
        if (r.pair.step == 1) {
            EXPECT_TRUE(r.inCommon);
        }
    }
    const std::string verdict = TuneVerdict(report);
    EXPECT_NE(verdict.find("on the " + std::to_string(report.commonTicks) + " ticks where the 6 of the dialog's pairs"),
              std::string::npos)
        << verdict;
    EXPECT_NE(verdict.find("step 5, count 7; step 5, count 5; step 5, count 3 never did"), std::string::npos)
        << verdict;
    EXPECT_NE(TuneTable(report, "t.csv").find("left out"), std::string::npos);
}

// The common ticks are the dialog's pairs' alone: the settings in force,
// in the dialog's lists or not, change neither them nor the best figure.
TEST(TuneTest, CommonTicksDoNotHangOnTheCurrentPair) {
    const auto ticks = Discharge(100, 0, [](int level) { return level > 25 ? 200 : 60; });
    std::optional<std::size_t> commonTicks;
    std::optional<double> bestFigure;
    for (const TunePair current : {TunePair{1, 7}, TunePair{3, 5}, TunePair{10, 7}, TunePair{1, 20}}) {
        SCOPED_TRACE(testing::Message() << "current " << current.step << "/" << current.count);
        TuneReport report;
        std::string error;
        ASSERT_TRUE(RunTune(ticks, {current, 0}, report, error)) << error;
        ASSERT_TRUE(report.best);
        const double figure = TuneScore(report, report.pairs[*report.best]).value();
        if (!commonTicks) {
            commonTicks = report.commonTicks;
            bestFigure = figure;
        }
        EXPECT_EQ(report.commonTicks, *commonTicks);
        EXPECT_DOUBLE_EQ(figure, *bestFigure);
    }
}

// Settings outside the dialog's lists are compared too, but never offered.
TEST(TuneTest, CurrentPairOutsideTheDialogIsComparedNotOffered) {
    const auto ticks = Discharge(100, 0, [](int level) { return level > 25 ? 200 : 60; });
    TuneReport report;
    std::string error;
    ASSERT_TRUE(RunTune(ticks, {{2, 4}, 0}, report, error)) << error;
    ASSERT_EQ(report.pairs.size(), 10u);
    const PairResult& current = report.pairs.back();
    EXPECT_EQ(current.pair, (TunePair{2, 4}));
    EXPECT_TRUE(current.current);
    EXPECT_FALSE(current.offered);
    EXPECT_EQ(report.currentIndex, 9u);
    ASSERT_TRUE(report.best);
    EXPECT_TRUE(report.pairs[*report.best].offered);

    const auto json = nlohmann::json::parse(TuneJson(report, "t.csv"));
    EXPECT_EQ(json["current"]["step"], 2);
    EXPECT_EQ(json["pairs"].size(), 10u);
    EXPECT_EQ(json["pairs"][9]["offered"], false);
    EXPECT_EQ(json["best"]["count"], report.pairs[*report.best].pair.count);
}

}  // namespace
}  // namespace kelvo
