#include <gtest/gtest.h>

#include "replay/trace.h"

namespace kelvo {
namespace {

TEST(Trace, ParsesTicksSkippingBlanksAndComments) {
    std::vector<TraceTick> ticks;
    TraceError error;
    ASSERT_TRUE(ParseTrace("# header\n100,0,85\r\n\n   \n120.5, 1 ,007\n86399.99,255,255", ticks, error));
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[0].clock, 100.0f);
    EXPECT_EQ(ticks[1].clock, 120.5f);
    EXPECT_EQ(ticks[1].acLine, 1);
    EXPECT_EQ(ticks[1].percent, 7);
    EXPECT_EQ(ticks[2].acLine, 255);
    ASSERT_TRUE(ParseTrace("", ticks, error));
    EXPECT_TRUE(ticks.empty());
}

TEST(Trace, RefusesLinesThatDoNotFit) {
    struct Case {
        std::string text;
        std::size_t line;
        std::string message;
    };
    const Case cases[] = {
        {"1,0,85\n1,0,300\n", 2, "percent 300 is out of range 0..255"},
        {"1,256,5", 1, "acline 256 is out of range 0..255"},
        {"86400,0,5", 1, "clock 86400 is out of range 0 <= clock < 86400"},
        {"1,0", 1, "expected 3 fields clock,acline,percent, found 2"},
        {"1,0,5,6", 1, "expected 3 fields clock,acline,percent, found 4"},
        {"1,,5", 1, "acline is missing"},
        {"-1,0,5", 1, "clock '-1' is not a decimal number"},
        {"1e3,0,5", 1, "clock '1e3' is not a decimal number"},
        {"1.,0,5", 1, "clock '1.' is not a decimal number"},
        {"1,x,5", 1, "acline 'x' is not a whole number"},
        {"1,0,5.5", 1, "percent '5.5' is not a whole number"},
        {"1,0,99999999999999999999", 1, "percent 99999999999999999999 is out of range 0..255"},
        {std::string("1,0,\0\x01", 6), 1, "percent '\\x00\\x01' is not a whole number"},
        {"1,0," + std::string(5000000, '7'), 1,
         "percent '777777777777777777777777...' is out of range 0..255"},
    };
    for (const Case& c : cases) {
        std::vector<TraceTick> ticks;
        TraceError error;
        EXPECT_FALSE(ParseTrace(c.text, ticks, error)) << c.message;
        EXPECT_EQ(error.line, c.line) << c.message;
        EXPECT_EQ(error.message, c.message);
    }
}

}  // namespace
}  // namespace kelvo
