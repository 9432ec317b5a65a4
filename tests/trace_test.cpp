#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "replay/trace.h"

namespace kelvo {
namespace {

TEST(Trace, ParsesTicksSkippingBlanksAndComments) {
    std::vector<TraceTick> ticks;
    TraceError error;
    // One text covers the tolerated variations: a comment, a CR LF ending, an empty line and one
    // of blanks only, blanks around a field, leading zeros, and a last line without a line end.
    ASSERT_TRUE(ParseTrace("# header\n100,0,85\r\n\n   \n120.5, 1 ,007\n86399.99,255,255", ticks, error));
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[0].clock, 100.0f);
    EXPECT_EQ(ticks[1].clock, 120.5f);
    EXPECT_EQ(ticks[1].acLine, 1);
    EXPECT_EQ(ticks[1].percent, 7);
    EXPECT_EQ(ticks[2].acLine, 255);
    // The list still holds three ticks from the call above, so this also shows that parsing
    // replaces the old content.
    ASSERT_TRUE(ParseTrace("", ticks, error));
    EXPECT_TRUE(ticks.empty());
}

TEST(Trace, RefusesLinesThatDoNotFit) {
    struct Case {
        std::string text;
        std::size_t line;
        std::string message;
    };
    // Lines are counted from 1. A number too long for any integer type is still reported as out of
    // range and not as malformed, and an overlong field is cut short in the message. The row with
    // control bytes passes its length of 6 explicitly, since a string built from the bare literal
    // would end at the NUL.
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
        {"1,0," + std::string(5000000, '7'), 1, "percent '777777777777777777777777...' is out of range 0..255"},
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

namespace kelvo {
namespace {

// What kelvo-record writes reads back as the same tick, bit for bit.
TEST(Trace, FormattedTicksReadBackUnchanged) {
    // Picked for the edges: zero, the smallest positive float, the largest one below 86400, and
    // both sides of 65536, where the spacing between neighbouring floats doubles.
    std::vector<float> clocks = {0.0f,
                                 1e-6f,
                                 0.5f,
                                 1.0f,
                                 120.5f,
                                 30000.123f,
                                 65535.996f,
                                 65536.0f,
                                 86399.0f,
                                 86399.5f,
                                 std::nextafter(86400.0f, 0.0f),
                                 std::numeric_limits<float>::denorm_min()};
    // Every 7919th single-precision value below 86400.
    const std::uint32_t below = std::bit_cast<std::uint32_t>(86400.0f);
    // Non-negative floats sort in the same order as their bit patterns, so stepping through the
    // bits from 0 up to those of 86400 samples every magnitude in the range, tiny values included.
    for (std::uint32_t bits = 0; bits < below; bits += 7919)
        clocks.push_back(std::bit_cast<float>(bits));
    std::string text;
    // The two byte fields run in opposite directions, so swapping them while writing or reading
    // would be noticed.
    for (std::size_t i = 0; i < clocks.size(); ++i)
        text +=
            FormatTraceTick({clocks[i], static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(255 - i % 256)});
    std::vector<TraceTick> ticks;
    TraceError error;
    ASSERT_TRUE(ParseTrace(text, ticks, error)) << error.line << ": " << error.message;
    ASSERT_EQ(ticks.size(), clocks.size());
    for (std::size_t i = 0; i < clocks.size(); ++i) {
        // Comparing bits is stricter than comparing floats, which would let -0 pass for 0.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(ticks[i].clock), std::bit_cast<std::uint32_t>(clocks[i])) << clocks[i];
        ASSERT_EQ(ticks[i].acLine, i % 256);
        ASSERT_EQ(ticks[i].percent, 255 - i % 256);
    }
    // A whole clock value is written without a decimal point.
    EXPECT_EQ(FormatTraceTick({30000.0f, 0, 85}), "30000,0,85\n");
    // The last 4 ms of a day round up to 86400 in single precision; the
    // line keeps the trace's range and the tick its stamp of 86400.
    EXPECT_EQ(FormatTraceTick({86400.0f, 1, 100}), "86399.99,1,100\n");
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

// The one-pass reading of plain lines: the same tick as the full parser,
// or none at all (0 bytes taken), leaving the line to it.
TEST(Trace, PlainLinesReadInOnePassAsTheParserReadsThem) {
    const struct {
        const char* text;
        std::size_t taken;  // 0: left to the full parser
    } cases[] = {
        {"85300,0,85\n", 11},
        {"0.25,1,100\nnext", 11},
        {"86399.999999,255,255\n", 21},
        {"00120.5,007,000\r\n", 17},
        {"120.5,0,85", 0},        // no line end within the text
        {"86400,0,85\n", 0},      // out of range: the parser says so
        {"123456,0,85\n", 0},     // six whole digits
        {"1.1234567,0,85\n", 0},  // seven fractional digits
        {"1.,0,85\n", 0},         // a point with no fraction
        {"1,0,256\n", 0},         // out of range
        {"1,0,0085\n", 0},        // four digits
        {" 1,0,85\n", 0},         // blanks
        {"1,0,85,\n", 0},         // a fourth field
        {"1,0,85\r\r\n", 0},      // two CRs
        {"#1,0,85\n", 0},         // a comment
        {"\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TraceTick plain{}, full{};
        const std::string_view text(c.text);
        EXPECT_EQ(ParsePlainTickLine(text, plain), c.taken);
        if (c.taken == 0) continue;
        std::string message;
        ASSERT_EQ(ParseTraceLine(text.substr(0, c.taken - 1), full, message), TraceLine::Tick) << message;
        EXPECT_EQ(plain.clock, full.clock);
        EXPECT_EQ(plain.acLine, full.acLine);
        EXPECT_EQ(plain.percent, full.percent);
    }
}

}  // namespace
}  // namespace kelvo
