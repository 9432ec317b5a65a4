/*
 * Feeds power readings and clock values to the engine one tick at a time and checks which path
 * each tick took. A change of source or a large enough change of level records a point, points
 * yield an estimate of the remaining seconds, and ticks in between count that estimate down on
 * battery. Start has to come before the first tick; tests that build their own engine call
 * InitMonitor and DisplayIcon instead.
 */
#include <gtest/gtest.h>

#include "core/status_text.h"
#include "engine_fixture.h"
#include "platform/pictures.h"

namespace kelvo {
namespace {

using testing::EngineTest;

class TickTest : public EngineTest {};

TEST_F(TickTest, FirstTickTakesTheSourcePath) {
    struct Case {
        std::uint8_t acLine;
        std::int16_t minutes;
        const char* tip;
    };
    for (const Case& c :
         {Case{0, -1, "Kelvo計測中(85%)"}, Case{1, -2, "AC駆動中(85%)"}, Case{255, -1, "Kelvo非対応"}}) {
        // Each case needs a fresh engine, because only the first tick of an engine has no earlier
        // source to compare with.
        RecordingPlatform p;
        Engine e(p);
        InitMonitor(e);
        DisplayIcon(e);
        p.SetPower(c.acLine, 85);
        p.SetClock(100.5f);
        TickReport r;
        Tick(e, r);
        EXPECT_EQ(r.path, TickPath::Source);
        EXPECT_EQ(e.state.Points, 1);
        EXPECT_EQ(e.state.Remaining, 0);
        EXPECT_EQ(e.state.LastACLine, c.acLine);
        EXPECT_EQ(e.state.Stamp[0], 100);  // 100.5 rounds to the even 100
        EXPECT_EQ(e.state.BaseTime, 100);
        EXPECT_TRUE(r.changeIconCalled);
        EXPECT_EQ(r.minutes, c.minutes);
        EXPECT_EQ(r.tip, c.tip);
    }
}

TEST_F(TickTest, UnchangedLevelWithoutEstimateCallsNothing) {
    Start();
    TickWith(0, 85);
    // Drops what the first tick recorded, so the empty call list below speaks for the second tick
    // alone.
    platform.ClearRecords();
    const int reads = platform.powerReads;
    EXPECT_EQ(TickAt(2000.4f, 0, 85), TickPath::None);
    EXPECT_EQ(platform.powerReads, reads + 1);
    EXPECT_TRUE(platform.calls.empty());
    // The current reading in slot 0 gets the new stamp, 2000.4 rounded to 2000, although no point
    // is recorded.
    EXPECT_EQ(S().Stamp[0], 2000);
    EXPECT_FALSE(report.changeIconCalled);
}

TEST_F(TickTest, StepIsMeasuredAgainstTheNewestPoint) {
    platform.MemorySettings().clear();
    // Has to be stored before Start for the step to be in force; with the default of 1, the fall
    // to 79 would already make a point.
    platform.SaveSetting("kelvo", "BATTERY", "Step", "3");
    Start();
    TickWith(0, 80);
    EXPECT_EQ(TickWith(0, 79), TickPath::None);
    EXPECT_EQ(TickWith(0, 78), TickPath::None);
    EXPECT_EQ(TickWith(0, 77), TickPath::Point);
    EXPECT_EQ(S().Points, 2);
    // The newest point is at 77, so 80 is three away from it. Measured against the first point,
    // also at 80, the change would be zero and no point would follow.
    EXPECT_EQ(TickWith(0, 80), TickPath::Point);  // a rise counts the same
}

TEST_F(TickTest, SourceChangeAtAnUnchangedLevelRecordsAPoint) {
    Start();
    TickWith(0, 70);
    EXPECT_EQ(TickWith(1, 70), TickPath::Source);
    EXPECT_EQ(S().Points, 2);
    EXPECT_EQ(S().Percent[1], S().Percent[2]);
    // Both points have the same level, so there is no change to spread the time over, and the rate
    // is 0.
    EXPECT_EQ(S().Rate[1], 0.0f);
}

// Falls of one percent every 100 s give an estimate at the third point.
void Discharge(EngineTest& t, float& clock, std::uint8_t from, std::uint8_t to) {
    // The counter is an int because an unsigned byte could never drop below a `to` of 0. The
    // caller's clock ends up 100 s past the last tick, ready for the next one.
    for (int p = from; p >= to; --p) {
        t.TickAt(clock, 0, static_cast<std::uint8_t>(p));
        clock += 100;
    }
}

TEST_F(TickTest, CountsDownOnBatteryOnly) {
    Start();
    float clock = 1000;
    Discharge(*this, clock, 50, 48);
    // 48 percent left at 100 s each, with a reserve of 0.
    EXPECT_EQ(S().Remaining, 4800);
    EXPECT_EQ(TickAt(clock, 0, 48), TickPath::Countdown);
    // A tick takes off exactly one second, although the clock has moved on by 100. 4799 seconds is
    // 79 full minutes, hence 1:19 in the tip.
    EXPECT_EQ(S().Remaining, 4799);
    EXPECT_EQ(report.tip, "１：１９(48%)");
}

TEST_F(TickTest, NoCountDownOnACPower) {
    Start();
    float clock = 1000;
    for (int p = 50; p <= 52; ++p) {
        TickAt(clock, 1, static_cast<std::uint8_t>(p));
        clock += 100;
    }
    EXPECT_GT(S().Remaining, 0);
    const std::int32_t before = S().Remaining;
    EXPECT_EQ(TickAt(clock, 1, 52), TickPath::None);
    EXPECT_EQ(S().Remaining, before);
}

TEST_F(TickTest, CountDownFromOneReachesNoEstimate) {
    Start();
    float clock = 1000;
    Discharge(*this, clock, 50, 48);
    // Set by hand so that the next tick brings the estimate to 0, which means "no estimate": the
    // code becomes -1, and the tick after that has nothing to count down.
    S().Remaining = 1;
    platform.ClearRecords();
    EXPECT_EQ(TickAt(clock, 0, 48), TickPath::Countdown);
    EXPECT_EQ(S().Remaining, 0);
    EXPECT_EQ(report.minutes, -1);
    EXPECT_EQ(TickAt(clock + 1, 0, 48), TickPath::None);
}

TEST_F(TickTest, ClockAtTheEndOfTheDay) {
    Start();
    TickAt(86399.5f, 0, 50);
    // 86399.5 lies halfway and rounds to the even 86400, so a stamp can equal the full length of a
    // day.
    EXPECT_EQ(S().Stamp[0], 86400);
    TickAt(120.0f, 0, 49);
    EXPECT_EQ(S().Stamp[1], 120);
    EXPECT_EQ(S().Rate[1], -120.0f);  // 120 - 86400 + 86400
}

TEST_F(TickTest, HandEditedExtremesNeitherCrashNorGoNegative) {
    // These texts all fit 16 bits, so they reach the engine as they stand and do not fall back to
    // defaults.
    for (const char* step : {"0", "-32768", "32767"})
        for (const char* reserve : {"-32768", "32767", "0"}) {
            RecordingPlatform p;
            p.SaveSetting("kelvo", "BATTERY", "Step", step);
            p.SaveSetting("kelvo", "BATTERY", "Reserve", reserve);
            p.SaveSetting("kelvo", "BATTERY", "Count", "-32768");
            Engine e(p);
            InitMonitor(e);
            DisplayIcon(e);
            float clock = 0;
            for (int i = 0; i < 400; ++i) {
                // The level walks down through every byte value, including those above 100, and
                // every 97th tick reports the source as 255.
                p.SetPower(static_cast<std::uint8_t>(i % 97 == 0 ? 255 : 0), static_cast<std::uint8_t>(255 - i % 256));
                p.SetClock(clock);
                clock += 7;
                Tick(e);
                ASSERT_GE(e.state.Remaining, 0);
                // 63 bytes is the most the tip field holds beside its closing NUL.
                ASSERT_LE(StatusText(e.state).size(), 63u);
            }
        }
}

TEST_F(TickTest, PointingBeforeTheFirstTickShowsTheUnsupportedTip) {
    Start();
    // The minute code passed in is the remembered one, so it is the tip alone, no longer empty,
    // that makes both icons be sent.
    ChangeIcon(engine, engine.tray.LastMinutes, StatusText(S()));
    ASSERT_EQ(platform.notifies.size(), 2u);
    EXPECT_EQ(PictureName(platform.notifies[0].data.hIcon), "img00_0");
    EXPECT_EQ(PictureName(platform.notifies[1].data.hIcon), "imgMinute_00");
    EXPECT_EQ(TipBytes(platform.notifies[1].data), "Kelvo非対応");
}

}  // namespace
}  // namespace kelvo
