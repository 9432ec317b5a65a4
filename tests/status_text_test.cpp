/*
 * Checks the texts and minute codes derived from a monitor state. The time text works from seconds
 * alone; the status text combines it with the power source and the percentage, and
 * RemainingMinutes turns the same state into a code.
 */
#include <gtest/gtest.h>

#include "core/status_text.h"

namespace kelvo {
namespace {

TEST(TimeText, Table) {
    // Seconds are dropped, not rounded: 15070 is 4 hours and 670 seconds, which gives 11 full
    // minutes. Hours get no leading zero and do not wrap at 24.
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "０：００"},
        {59, "０：００"},
        {2700, "０：４５"},
        {6000, "１：４０"},
        {15070, "４：１１"},
        {35999, "９：５９"},
        {36000, "１０：００"},
        {60000, "１６：４０"},
        {91800, "２５：３０"},
        // Beyond a hundred hours only hand-edited settings get; the hours
        // stay digits.
        {360000, "１００：００"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(TimeText(seconds), text) << seconds;
}

MonitorState State(std::int16_t lastACLine, std::int32_t remaining, std::int16_t percent) {
    MonitorState s;
    s.LastACLine = lastACLine;
    s.Remaining = remaining;
    // Slot 0 is the reading that the status text shows.
    s.Percent[0] = percent;
    return s;
}

TEST(StatusText, Table) {
    struct Case {
        std::int16_t acLine;
        std::int32_t remaining;
        std::int16_t percent;
        std::int16_t minutes;
        const char* tip;
    };
    // The minute code is -2 on AC power, even with an estimate, and -1 when there is no estimate
    // or the source is neither 0 nor 1. On battery it is capped at 299 while the tip keeps the
    // full time: 90000 seconds is 1500 minutes, yet the code is 299 and the tip shows 25 hours.
    const Case cases[] = {
        {1, 6000, 52, -2, "52%充電(あと１：４０)"},
        {1, 0, 52, -2, "AC駆動中(52%)"},
        {0, 15070, 60, 251, "４：１１(60%)"},
        {0, 0, 60, -1, "Kelvo計測中(60%)"},
        {0, 59, 60, 0, "０：００(60%)"},
        {0, 18000, 60, 299, "５：００(60%)"},
        {0, 90000, 255, 299, "２５：００(???%)"},
        {1, 36000, 40, -2, "40%充電(あと１０：００)"},
        {0, 0, 100, -1, "Kelvo計測中(100%)"},
        {0, 0, 0, -1, "Kelvo計測中(0%)"},
        {1, 0, 255, -2, "AC駆動中(???%)"},
        {255, 0, 50, -1, "Kelvo非対応"},
        {-1, 0, 0, -1, "Kelvo非対応"},
    };
    for (const Case& c : cases) {
        const MonitorState s = State(c.acLine, c.remaining, c.percent);
        EXPECT_EQ(StatusText(s), c.tip);
        EXPECT_EQ(RemainingMinutes(s), c.minutes) << c.tip;
    }
}

TEST(StatusText, BufferFormIsTheSame) {
    // Starts out non-empty to show that the text replaces the old content and is not appended to
    // it.
    std::string buffer = "left over";
    const MonitorState s = State(0, 2100, 84);
    StatusText(s, buffer);
    EXPECT_EQ(buffer, "０：３５(84%)");
    EXPECT_EQ(PercentText(s), "84%");
}

}  // namespace
}  // namespace kelvo
