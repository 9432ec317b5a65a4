/*
 * Checks the time estimate and the history it is computed from, using states filled in by hand.
 * Each test puts points into a MonitorState, runs EstimateRemaining and reads back the rates and
 * the remaining seconds. Rate[i] is the seconds per percent between point i and the older point
 * i+1, negative while the level falls; Rate[0] is the size of the average of the accepted ones.
 * Remaining is that average times the percent still to go, down to the reserve on battery or up to
 * 100 on AC power.
 */
#include <gtest/gtest.h>

#include "core/estimator.h"

namespace kelvo {
namespace {

struct Point {
    std::int16_t percent;
    std::int32_t stamp;
};

// A state whose index 0 and 1.. are the given points (index 0 first).
MonitorState History(std::int16_t lastACLine, std::int16_t count, std::int16_t reserve,
                     std::initializer_list<Point> points) {
    MonitorState s;
    s.LastACLine = lastACLine;
    s.Count = count;
    s.Reserve = reserve;
    int i = 0;
    for (const Point& p : points) {
        s.Percent[i] = p.percent;
        s.Stamp[i] = p.stamp;
        ++i;
    }
    // Index 0 holds the current reading and is not counted, so callers give the newest point
    // twice: six entries make five points. At least one entry is needed.
    s.Points = static_cast<std::int16_t>(i - 1);
    return s;
}

// On battery across midnight: two accepted rates of five.
TEST(EstimateRemaining, WorkedExampleOnBattery) {
    MonitorState s = History(0, 5, 5, {{60, 120}, {60, 120}, {61, 86100}, {62, 85800}, {63, 85796}, {65, 85300}});
    // The first interval crosses midnight: 120 - 86100 + 86400 is 420 s for one percent. Of the
    // four rates, -420 and -4 fall outside the accepted band, so the average is (300 + 248) / 2 =
    // 274, and 55 percent down to the reserve gives 15070 s.
    EstimateRemaining(s);
    EXPECT_FLOAT_EQ(s.Rate[1], -420);
    EXPECT_FLOAT_EQ(s.Rate[2], -300);
    EXPECT_FLOAT_EQ(s.Rate[3], -4);
    EXPECT_FLOAT_EQ(s.Rate[4], -248);
    EXPECT_EQ(s.Rate[0], 274.0f);
    EXPECT_EQ(s.Remaining, 15070);

    // A count of 3 looks at the two newest intervals, where just -300 is accepted. A single rate
    // is not enough for an estimate.
    s.Count = 3;
    EstimateRemaining(s);
    EXPECT_EQ(s.Rate[0], 0.0f);
    EXPECT_EQ(s.Remaining, 0);
}

TEST(EstimateRemaining, WorkedExampleOnACPower) {
    struct Case {
        std::int16_t count;
        float rate0;
        std::int32_t remaining;
    };
    // The rates are 150, 100 and 66.67. Count 3 averages the first two to 125, and 48 percent to
    // go gives 6000 s; the higher counts take in all three.
    for (const Case& c : {Case{3, 125.0f, 6000}, Case{5, 105.55555f, 5067}, Case{7, 105.55555f, 5067}}) {
        MonitorState s = History(1, c.count, 5, {{52, 40000}, {52, 40000}, {50, 39700}, {49, 39600}, {40, 39000}});
        EstimateRemaining(s);
        // Holds for count 3 too: a rate is stored even when the average leaves it out.
        EXPECT_EQ(s.Rate[3], static_cast<float>(600.0 / 9)) << "count " << c.count;
        EXPECT_EQ(s.Rate[0], c.rate0) << "count " << c.count;
        EXPECT_EQ(s.Remaining, c.remaining) << "count " << c.count;
    }
}

// Two equal intervals of the given duration and level change, then the
// estimate with `left` percent to go.
MonitorState TwoIntervals(std::int16_t acLine, std::int32_t duration, std::int16_t change, std::int16_t now) {
    // Older points lie behind the current level by one and two changes. A change of 10 in 60 s at
    // level 50 gives 40 and 30, both at 6 s per percent.
    const auto p1 = static_cast<std::int16_t>(now - change);
    const auto p2 = static_cast<std::int16_t>(now - 2 * change);
    return History(acLine, 7, 0, {{now, 2 * duration}, {now, 2 * duration}, {p1, duration}, {p2, 0}});
}

TEST(EstimateRemaining, AcceptanceBandsIncludeTheirEnds) {
    struct Case {
        std::int16_t acLine;
        double rate;  // seconds per percent, from duration / change
        bool accepted;
    };
    // Rates are made as duration / level change with a change of 10 percent.
    const Case cases[] = {
        {1, 6, true},    {1, 600, true},   {1, 5.9, false},    {1, 600.1, false}, {0, -6, true},
        {0, -360, true}, {0, -5.9, false}, {0, -360.1, false}, {1, -100, false},  {0, 100, false},
    };
    for (const Case& c : cases) {
        const auto change = static_cast<std::int16_t>(c.rate > 0 ? 10 : -10);
        // The 0.5 rounds instead of cutting off, so 5.9 becomes 59 s and lands just outside the
        // band.
        const auto duration = static_cast<std::int32_t>(std::abs(c.rate) * 10 + 0.5);
        MonitorState s = TwoIntervals(c.acLine, duration, change, 50);
        EstimateRemaining(s);
        // Both intervals have the same rate, so they are accepted or rejected together, and 50
        // percent remain either way. A positive result therefore means acceptance.
        EXPECT_EQ(s.Remaining > 0, c.accepted) << "rate " << c.rate;
    }
}

TEST(EstimateRemaining, RoundsHalfToEven) {
    // 7.5 s per percent: 3 percent to go gives 22.5 -> 22; 1 to go, 7.5 -> 8.
    MonitorState a = History(1, 7, 0, {{97, 30}, {97, 30}, {95, 15}, {93, 0}});
    EstimateRemaining(a);
    EXPECT_EQ(a.Rate[0], 7.5f);
    EXPECT_EQ(a.Remaining, 22);
    // Both cases are needed: rounding half up would pass this one but give 23 above, and
    // truncation would pass above but give 7 here.
    MonitorState b = History(1, 7, 0, {{99, 30}, {99, 30}, {97, 15}, {95, 0}});
    EstimateRemaining(b);
    EXPECT_EQ(b.Remaining, 8);
}

TEST(EstimateRemaining, NoEstimateCases) {
    struct Case {
        const char* what;
        MonitorState s;
        float rate0;
    };
    Case cases[] = {
        {"one point", History(0, 7, 0, {{80, 100}, {80, 100}}), 0},
        {"two points", History(0, 7, 0, {{80, 200}, {80, 200}, {81, 100}}), 0},
        {"line status 255", History(255, 7, 0, {{60, 200}, {60, 200}, {61, 100}, {62, 0}}), 0},
        {"at the reserve", History(0, 7, 60, {{60, 200}, {60, 200}, {61, 100}, {62, 0}}), 100},
        {"below the reserve", History(0, 7, 65, {{60, 200}, {60, 200}, {61, 100}, {62, 0}}), 100},
        {"AC above 100", History(1, 7, 0, {{255, 200}, {255, 200}, {254, 100}, {253, 0}}), 100},
        {"unchanged level", History(0, 7, 0, {{60, 200}, {60, 200}, {60, 100}, {60, 0}}), 0},
        {"no time between", History(0, 7, 0, {{60, 100}, {60, 100}, {61, 100}, {62, 100}}), 0},
    };
    for (Case& c : cases) {
        EstimateRemaining(c.s);
        EXPECT_EQ(c.s.Remaining, 0) << c.what;
        // The rate and the remaining time are separate results: at the reserve or above 100 the
        // average of 100 is still stored, though there is no distance left to multiply.
        EXPECT_EQ(c.s.Rate[0], c.rate0) << c.what;
    }
}

TEST(EstimateRemaining, OtherDirectionTakesNoPart) {
    // Plugged in after two falls: the falls are not a charging estimate.
    MonitorState s = History(1, 7, 0, {{50, 300}, {50, 300}, {50, 200}, {51, 100}, {52, 0}});
    EstimateRemaining(s);
    // An unchanged level gives a rate of zero rather than a division by zero.
    EXPECT_EQ(s.Rate[1], 0.0f);
    EXPECT_EQ(s.Rate[2], -100.0f);
    EXPECT_EQ(s.Remaining, 0);
}

TEST(EstimateRemaining, HandEditedSettingsStayInRange) {
    // Reserve -32768 with an unknown percent: the difference needs 32 bits.
    MonitorState s = History(0, 7, -32768, {{255, 720}, {255, 720}, {256, 360}, {257, 0}});
    EstimateRemaining(s);
    EXPECT_EQ(s.Rate[0], 360.0f);
    // The distance is 33023, just past the 16-bit maximum of 32767. The rate of -360 sits on the
    // end of the battery band and is accepted.
    EXPECT_EQ(s.Remaining, 360 * (255 + 32768));

    for (std::int16_t count : {std::int16_t{0}, std::int16_t{-5}, std::int16_t{32767}}) {
        MonitorState t = History(0, count, 0, {{60, 200}, {60, 200}, {61, 100}, {62, 0}});
        EstimateRemaining(t);
        EXPECT_GE(t.Remaining, 0);
    }
}

TEST(ShiftHistory, DropsTheOldestAtSeven) {
    MonitorState s;
    // Nine readings go in and seven stay: i = 0 and 1 fall off the end, leaving i = 8 at index 1
    // and i = 2 at index 7.
    for (int i = 0; i < 9; ++i) {
        s.Percent[0] = static_cast<std::int16_t>(100 - i);
        s.Stamp[0] = i;
        ShiftHistory(s);
    }
    EXPECT_EQ(s.Points, 7);
    EXPECT_EQ(s.Percent[1], 92);
    EXPECT_EQ(s.Percent[7], 98);
    EXPECT_EQ(s.Stamp[7], 2);
}

}  // namespace
}  // namespace kelvo
