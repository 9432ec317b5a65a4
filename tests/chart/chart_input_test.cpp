// kelvo-chart's readers: logs in both code pages, traces, kelvo-replay's
// output, and the refusals that name a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "chart/chart_data.h"
#include "chart/chart_draw.h"
#include "replay/replay.h"

namespace kelvo {
namespace {

// A log as the tray program writes it, UTF-8 here, CR LF line ends.
std::string Log(const std::string& memo, const std::vector<std::string>& data, const std::string& settings = "1,7,0") {
    std::string text = "\"" + memo + "\"," + settings + "\r\n\"電源\",\"通算時間\",\"充電量\",\"放電率\"\r\n";
    for (const std::string& line : data)
        text += line + "\r\n";
    return text;
}

// kelvo-replay's output of a trace, as its command writes it.
std::string ReplayOutput(const std::string& trace) {
    std::vector<TraceTick> ticks;
    TraceError traceError;
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which does not compile in a
    // function that returns a string.
    EXPECT_TRUE(ParseTrace(trace, ticks, traceError)) << traceError.message;
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    RunReplay(ReplayOptions{}, ticks, out);
    // The stream must be closed before the buffer is read: open_memstream brings `buffer` and
    // `size` up to date only on a flush or a close.
    std::fclose(out);
    std::string jsonLines(buffer, size);
    // The memory comes from malloc and belongs to the caller once the stream is closed; the string
    // above already holds its own copy.
    std::free(buffer);
    return jsonLines;
}

bool Read(const std::string& text, ChartData& data, ChartError& error, ChartReadOptions options = {}) {
    // The fixed name matters to the tests: it becomes the chart's title when the input has no memo
    // to offer.
    return ReadChartInput(text, "in.csv", options, data, error);
}

TEST(ChartInputTest, LogInEitherCodePage) {
    const std::string utf8 = Log("充電池Ａ, 二回目", {"\"DC\",0,85,0", "\"DC\",300,84,0"});
    const std::string cp932 = ToAnsi(utf8, CodePage::Cp932);
    // Were the converted bytes the same as the UTF-8 ones, the cp932 cases below would pass
    // without testing anything.
    ASSERT_NE(utf8, cp932);
    const struct {
        const char* name;
        // A reference to one of the two strings above, which outlive the table.
        const std::string& text;
        // With nullopt the reader has to find the code page by itself.
        std::optional<CodePage> forced;
    } cases[] = {
        {"utf-8 found", utf8, std::nullopt},
        {"cp932 found", cp932, std::nullopt},
        {"utf-8 given", utf8, CodePage::Utf8},
        {"cp932 given", cp932, CodePage::Cp932},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChartData data;
        ChartError error;
        ChartReadOptions options;
        options.codePage = c.forced;
        ASSERT_TRUE(Read(c.text, data, error, options)) << error.line << ": " << error.message;
        EXPECT_EQ(data.kind, ChartInputKind::Log);
        // The comma inside the quoted memo must not split the field, and the full-width letter
        // must come out as UTF-8 from either code page.
        EXPECT_EQ(data.title, "充電池Ａ, 二回目");
        EXPECT_EQ(data.subtitle, "Step 1 / Count 7 / Reserve 0%");
        ASSERT_EQ(data.level.size(), 2u);
        EXPECT_EQ(data.level[1].seconds, 300);
        EXPECT_EQ(data.level[1].percent, 84);
        // A log holds elapsed seconds and no time of day, so there is no clock to start from.
        EXPECT_FALSE(data.startClock);
    }
    // The heading's Japanese text is enough to tell the code pages apart, without the rest of the
    // log.
    EXPECT_EQ(LogHeadingCodePage("\"電源\",\"通算時間\",\"充電量\",\"放電率\""), CodePage::Utf8);
    EXPECT_EQ(LogHeadingCodePage(ToAnsi("\"電源\",\"通算時間\",\"充電量\",\"放電率\"", CodePage::Cp932)),
              CodePage::Cp932);
}

TEST(ChartInputTest, MemoWithQuotesAndCommas) {
    ChartData data;
    ChartError error;
    // The C++ escapes hide it, but the memo field reads a ""b"", c in the input: each doubled
    // quote stands for one, and the comma stays part of the memo.
    ASSERT_TRUE(Read(Log("a \"\"b\"\", c", {"\"DC\",0,85,0"}, "3,5,10"), data, error)) << error.message;
    EXPECT_EQ(data.title, "a \"b\", c");
    EXPECT_EQ(data.subtitle, "Step 3 / Count 5 / Reserve 10%");
}

// Elapsed seconds restart at every change of source and wrap at a day; the
// time line runs on through both.
TEST(ChartInputTest, LogTimeLine) {
    ChartData data;
    ChartError error;
    ASSERT_TRUE(Read(Log("", {"\"DC\",0,90,0", "\"DC\",86000,60,0", "\"DC\",400,50,0", "\"AC\",0,50,0",
                              "\"AC\",120,52,0", "\"DC\",1,52,0"}),
                     data, error))
        << error.message;
    EXPECT_EQ(data.title, "in.csv");  // an empty memo leaves the file's name
    std::vector<double> times;
    for (const LevelSample& l : data.level)
        times.push_back(l.seconds);
    // 400 after 86000 on the same source means that the count passed a day, so that line stands at
    // 86400 + 400 = 86800. Six lines give four samples because the repeated 50 and 52 percent add
    // none.
    EXPECT_EQ(times, (std::vector<double>{0, 86000, 86800, 86800 + 120}));
    ASSERT_EQ(data.ac.size(), 1u);
    EXPECT_EQ(data.ac[0].from, 86800);
    // The last DC line already reads 1 s elapsed. Counted on from the AC line at 86800 + 120, that
    // puts the change at 86921.
    EXPECT_EQ(data.ac[0].to, 86800 + 121);
    // The time from a spell's last line to the change of source is not in
    // the log: the new spell starts at that line.
    EXPECT_EQ(data.sourceChanges, (std::vector<double>{86800, 86800 + 121}));
    EXPECT_EQ(data.endSeconds, 86800 + 121);
}

// The estimate a log line shows is its rate times the percent left to the
// reserve; the engine's own checks give the warnings as it counts down.
TEST(ChartInputTest, LogEstimateAndWarnings) {
    ChartData data;
    ChartError error;
    ASSERT_TRUE(Read(Log("", {"\"DC\",0,25,0", "\"DC\",100,20,100", "\"DC\",2200,19,100"}, "1,7,0"), data, error))
        << error.message;
    // At least one: how many estimates follow the first is left open here.
    ASSERT_GE(data.estimate.size(), 1u);
    EXPECT_EQ(data.estimate[0].seconds, 100);
    // 100 s a percent times the 20 percent left above a reserve of 0.
    EXPECT_EQ(data.estimate[0].remaining, 2000);
    // 2000 s left at 100 s: 1800 at 300, 900 at 1200, 300 at 1800.
    ASSERT_EQ(data.warnings.size(), 3u);
    // The log's next line is at 2200, after the estimate has run out at 2100. All three warnings
    // therefore fall between two lines and can come only from counting down second by second.
    EXPECT_EQ(data.warnings[0].seconds, 300);
    EXPECT_EQ(data.warnings[0].minutes, 30);
    EXPECT_EQ(data.warnings[1].seconds, 1200);
    EXPECT_EQ(data.warnings[1].minutes, 15);
    EXPECT_EQ(data.warnings[2].seconds, 1800);
    EXPECT_EQ(data.warnings[2].minutes, 5);
}

// Five hours counted down: the warnings still come on their second.
TEST(ChartInputTest, LogLongCountDown) {
    ChartData data;
    ChartError error;
    ASSERT_TRUE(Read(Log("", {"\"DC\",0,51,0", "\"DC\",100,50,360", "\"DC\",17900,49,360"}), data, error))
        << error.message;
    ASSERT_EQ(data.warnings.size(), 3u);
    // 50 percent at 360 s each is 18000 s, counted from second 100. The warnings fall at 16300,
    // 17200 and 17800, all before the log's next line at 17900.
    EXPECT_EQ(data.warnings[0].seconds, 100 + 18000 - 1800);
    EXPECT_EQ(data.warnings[1].seconds, 100 + 18000 - 900);
    EXPECT_EQ(data.warnings[2].seconds, 100 + 18000 - 300);
}

TEST(ChartInputTest, LogThatLostItsHeadLines) {
    ChartData data;
    ChartError error;
    // No memo, settings or heading: the data lines alone must be enough to recognise a log.
    ASSERT_TRUE(Read("\"DC\",10,80,0\r\n\"DC\",70,79,0\r\n", data, error)) << error.message;
    EXPECT_EQ(data.kind, ChartInputKind::Log);
    EXPECT_EQ(data.level.size(), 2u);
    // The time line starts at the first line, so 70 less 10 gives 60.
    EXPECT_EQ(data.endSeconds, 60);
}

TEST(ChartInputTest, RefusalsNameTheLine) {
    const std::string cp932 = ToAnsi(Log("x", {"\"DC\",0,85,0"}), CodePage::Cp932);
    const struct {
        const char* name;
        // A std::string with its own length, since the zeros case is 70000 NUL bytes, which a C
        // string would take for empty text.
        std::string text;
        std::optional<CodePage> forced;
        // Counted from 1 over the whole input, head lines and comments included. It is 0 where no
        // single line is at fault, as in a trace that holds no ticks.
        std::size_t line;
        // Only a part of the message is given; the test looks for it anywhere in the text.
        const char* message;
    } cases[] = {
        {"bad data line", Log("m", {"\"DC\",0,85,0", "\"DC\",5,85"}), {}, 4, "expected 4 fields"},
        {"bad source", Log("m", {"\"XX\",0,85,0"}), {}, 3, "not \"AC\" or \"DC\""},
        {"percent out of range", Log("m", {"\"DC\",0,256,0"}), {}, 3, "percent is not a whole number in 0..255"},
        {"no heading", "\"m\",1,7,0\r\n\"DC\",0,85,0\r\n", {}, 2, "not the heading line"},
        {"wrong code page given", cp932, CodePage::Utf8, 2, "not the heading line of a log in utf-8"},
        {"not a settings line", "\"m\",1,7\r\nfoo\r\n", {}, 1, "not the settings line"},
        {"no data lines", Log("m", {}), {}, 0, "no data lines"},
        {"bad trace line", "100,0,85\n101,0,300\n", {}, 2, "percent 300 is out of range 0..255"},
        {"empty trace", "# nothing\n", {}, 0, "no ticks"},
        {"replay output not JSON",
         "{\"tick\":0,\"path\":\"start\",\"acline\":-1,\"percent\":0,\"remaining\":0,\"tip\":null,"
         "\"flags\":[false,false,false,false,false]}\n{oops\n",
         {},
         2,
         "not a JSON object"},
        {"replay ticks out of order",
         "{\"tick\":2,\"path\":\"source\",\"acline\":0,\"percent\":50,\"remaining\":0,\"tip\":\"x\","
         "\"flags\":[false,false,false,false,false]}\n"
         "{\"tick\":2,\"path\":\"none\",\"acline\":0,\"percent\":50,\"remaining\":0,\"tip\":null,"
         "\"flags\":[false,false,false,false,false]}\n",
         {},
         2,
         "tick 2 does not follow the tick before it"},
        {"replay record without a key", "{\"tick\":1,\"path\":\"none\"}\n", {}, 1, "no whole number \"acline\""},
        // Each key as a parsed document would hold it: the last of two wins,
        // a fraction is no whole number, the flags are five with the first
        // three true or false.
        {"tick given twice, the last a fraction",
         "{\"tick\":1,\"acline\":0,\"percent\":5,\"remaining\":0,\"tick\":2.0,\"path\":\"none\",\"tip\":null,"
         "\"flags\":[false,false,false,false,false]}\n",
         {},
         1,
         "no whole number \"tick\""},
        {"flags given twice, the last not an array",
         "{\"tick\":1,\"acline\":0,\"percent\":5,\"remaining\":0,\"path\":\"none\",\"tip\":null,"
         "\"flags\":[false,false,false,false,false],\"flags\":{}}\n",
         {},
         1,
         "not a kelvo-replay record"},
        {"a flag that is an array",
         "{\"tick\":1,\"acline\":0,\"percent\":5,\"remaining\":0,\"path\":\"none\",\"tip\":null,"
         "\"flags\":[false,[true],false,false,false]}\n",
         {},
         1,
         "not a kelvo-replay record"},
        {"six flags",
         "{\"tick\":1,\"acline\":0,\"percent\":5,\"remaining\":0,\"path\":\"none\",\"tip\":null,"
         "\"flags\":[false,false,false,false,false,[1,2]]}\n",
         {},
         1,
         "not a kelvo-replay record"},
        {"path not a string",
         "{\"tick\":1,\"acline\":0,\"percent\":5,\"remaining\":0,\"path\":[\"none\"],\"tip\":null,"
         "\"flags\":[false,false,false,false,false]}\n",
         {},
         1,
         "not a kelvo-replay record"},
        {"trailing text after the record",
         "{\"tick\":1,\"acline\":0,\"percent\":5,\"remaining\":0,\"path\":\"none\",\"tip\":null,"
         "\"flags\":[false,false,false,false,false]} x\n",
         {},
         1,
         "not a JSON object"},
        // Endless input is refused at its first long line, whatever it is.
        {"long trace line", "100,0,85\n" + std::string(5000, '1') + "\n", {}, 2, "line longer than 4096 bytes"},
        {"long log line", Log("m", {"\"DC\",0,85,0", std::string(5000, ' ')}), {}, 4, "line longer than 4096 bytes"},
        {"zeros", std::string(70000, '\0'), {}, 1, "line longer than 4096 bytes"},
        {"long comment in replay output",
         "#" + std::string(5000, 'x') + "\n{\"tick\":1}\n",
         {},
         1,
         "line longer than 4096 bytes"},
        {"comment in replay output", "\n# x\n{\"tick\":1}\n", {}, 2, "not a JSON object"},
        {"log after a blank line", "\n" + Log("m", {"\"DC\",0,85,0"}), {}, 1, "not the settings line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so that a line or message left by one refusal cannot satisfy the
        // next.
        ChartData data;
        ChartError error;
        ChartReadOptions options;
        options.codePage = c.forced;
        EXPECT_FALSE(Read(c.text, data, error, options));
        EXPECT_EQ(error.line, c.line);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
}

// A trace and kelvo-replay's output of it give the same picture but for the
// clock, which only the trace carries.
TEST(ChartInputTest, TraceAndItsReplayAgree) {
    std::string trace;
    for (int t = 0; t < 3000; ++t)
        trace += std::to_string(86000 + t < 86400 ? 86000 + t : t - 400) + ",0," +
                 std::to_string(t < 2900 ? 40 - t / 120 : 15) + "\n";
    // The clock goes on from 2599, so these two are t = 3000 and t = 3001, now on AC. The second
    // one gives the AC stretch its length of one second.
    trace += "2600,1,15\n2601,1,15\n";
    ChartData fromTrace, fromReplay;
    ChartError error;
    ASSERT_TRUE(Read(trace, fromTrace, error)) << error.message;
    EXPECT_EQ(fromTrace.kind, ChartInputKind::Trace);
    EXPECT_EQ(fromTrace.startClock, 86000);

    // The replay runs with default options and the trace is read with default chart options, so
    // the comparison relies on both standing for the same settings.
    const std::string jsonLines = ReplayOutput(trace);
    ASSERT_TRUE(Read(jsonLines, fromReplay, error)) << error.line << ": " << error.message;
    EXPECT_EQ(fromReplay.kind, ChartInputKind::Replay);

    EXPECT_EQ(fromTrace.endSeconds, fromReplay.endSeconds);
    ASSERT_EQ(fromTrace.level.size(), fromReplay.level.size());
    // ASSERT on the sizes, because the loop indexes both vectors by the length of one and would
    // run past the end of a shorter one.
    ASSERT_EQ(fromTrace.estimate.size(), fromReplay.estimate.size());
    for (std::size_t i = 0; i < fromTrace.estimate.size(); ++i) {
        EXPECT_EQ(fromTrace.estimate[i].seconds, fromReplay.estimate[i].seconds);
        EXPECT_EQ(fromTrace.estimate[i].remaining, fromReplay.estimate[i].remaining);
    }
    ASSERT_EQ(fromTrace.warnings.size(), fromReplay.warnings.size());
    // Two empty lists would agree as well; this makes sure that the loop below compares something.
    EXPECT_GT(fromTrace.warnings.size(), 0u);
    for (std::size_t i = 0; i < fromTrace.warnings.size(); ++i) {
        EXPECT_EQ(fromTrace.warnings[i].seconds, fromReplay.warnings[i].seconds);
        EXPECT_EQ(fromTrace.warnings[i].minutes, fromReplay.warnings[i].minutes);
    }
    EXPECT_EQ(fromTrace.sourceChanges, fromReplay.sourceChanges);
    EXPECT_EQ(fromTrace.sourceChanges, (std::vector<double>{3000}));
    ASSERT_EQ(fromTrace.ac.size(), 1u);
    EXPECT_EQ(fromTrace.ac[0].from, 3000);
    EXPECT_EQ(fromTrace.ac[0].to, 3001);
}

// Keys in any order, given twice (the last counts), nested values the
// picture does not need: read as a parsed document would be.
TEST(ChartInputTest, ReplayRecordsAsADocumentHoldsThem) {
    // Both records are valid but awkward. The first has its keys in reverse, objects where the
    // chart needs no value, and a nested tick of 99 that must not be taken for its own. The second
    // repeats path, flags and percent.
    const std::string text =
        "{\"flags\":[true,true,true,{\"x\":[1]},\"y\"],\"tip\":{\"a\":null},\"remaining\":9,\"percent\":7,"
        "\"acline\":1,\"path\":\"none\",\"tick\":5,\"notify\":[{\"tick\":99,\"flags\":[]}]}\n"
        "{\"tick\":6,\"acline\":1,\"percent\":7,\"remaining\":9,\"path\":\"x\",\"path\":\"source\",\"tip\":1,"
        "\"flags\":[1,2,3,4,5],\"flags\":[false,false,false,null,null],\"percent\":8}\n";
    ChartData data;
    ChartError error;
    ASSERT_TRUE(Read(text, data, error)) << error.line << ": " << error.message;
    EXPECT_EQ(data.kind, ChartInputKind::Replay);
    ASSERT_EQ(data.level.size(), 2u);
    // Tick 1 is second 0, so tick 5 lands at 4.
    EXPECT_EQ(data.level[0].seconds, 4);
    // The second record gives percent as 7 and later as 8; the later one counts.
    EXPECT_EQ(data.level[1].percent, 8);
    // Its path is first "x" and then "source". The last value makes it a change of source, at tick
    // 6, which is second 5.
    EXPECT_EQ(data.sourceChanges, (std::vector<double>{5}));
    ASSERT_EQ(data.warnings.size(), 1u);  // all three latches set at once: the most urgent
    EXPECT_EQ(data.warnings[0].minutes, 5);
    ASSERT_EQ(data.ac.size(), 1u);
    ASSERT_FALSE(data.estimate.empty());
    EXPECT_EQ(data.estimate[0].remaining, 9);
}

// A trace's comment may be any length, as kelvo-replay reads it.
TEST(ChartInputTest, TraceCommentsOfAnyLength) {
    ChartData data;
    ChartError error;
    // The comment is far longer than the 4096 bytes allowed for other lines, and the ticks behind
    // it must still be found. In replay output a comment of 5000 bytes is refused.
    ASSERT_TRUE(Read("#" + std::string(100000, 'x') + "\n100,0,85\n101,0,84\n", data, error)) << error.message;
    EXPECT_EQ(data.kind, ChartInputKind::Trace);
    EXPECT_EQ(data.endSeconds, 1);
}

// Replay output does not carry its settings: the subtitle says how much it
// holds, and the settings only when the command line gives them.
TEST(ChartInputTest, ReplayOutputSaysItsSpan) {
    std::string trace;
    // 900 ticks that lie 100 s apart on the clock, which wraps to 0 at t = 86400.
    for (int t = 0; t < 90000; t += 100)
        trace += std::to_string(t % 86400) + ",0,50\n";
    const std::string jsonLines = ReplayOutput(trace);
    ChartData data;
    ChartError error;
    ASSERT_TRUE(Read(jsonLines, data, error)) << error.message;
    EXPECT_EQ(data.title, "in.csv");
    // The span counts records at one second each, not the clock of the trace: 900 ticks make 15
    // minutes, although the trace covers 89900 s.
    EXPECT_EQ(data.subtitle, "kelvo-replay: 900 ticks, 0:15:00");
    ChartReadOptions options;
    // Count is not set here and shows up below with its default of 7.
    options.settings[SettingIndex("Step")] = 3;
    options.settings[SettingIndex("Reserve")] = 5;
    options.settingsGiven = true;
    ASSERT_TRUE(Read(jsonLines, data, error, options)) << error.message;
    EXPECT_EQ(data.subtitle, "kelvo-replay: 900 ticks, 0:15:00 / Step 3 / Count 7 / Reserve 5%");
}

TEST(ChartWindowTest, MomentsAsTheAxisShowsThem) {
    const struct {
        const char* text;
        // nullopt marks a text that must be refused. Minutes and seconds need two digits and
        // minutes stay below 60, while hours may pass 24, as in 36:00.
        std::optional<double> seconds;  // day included
    } cases[] = {
        {"9:30", 9.5 * 3600},         {"0:00", 0},
        {"23:59:59", 86399},          {"9:30+1", 86400 + 9.5 * 3600},
        {"36:00", 36 * 3600.0},       {"0:05+7", 7 * 86400 + 300.0},
        {"9", std::nullopt},          {"9:3", std::nullopt},
        {"9:60", std::nullopt},       {"9:30:5", std::nullopt},
        {"9:30+", std::nullopt},      {"-1:00", std::nullopt},
        {"9:30:00:00", std::nullopt}, {"", std::nullopt},
        {"9:30+x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<ChartMoment> m = ParseChartMoment(c.text);
        // Fatal on a mismatch, because the check below reads `c.seconds` whenever `m` has a value.
        ASSERT_EQ(m.has_value(), c.seconds.has_value());
        if (m) {
            // Only the sum is compared: 9:30+1 must give 86400 + 34200 = 120600, however the parts
            // are shared between day and seconds.
            EXPECT_DOUBLE_EQ(static_cast<double>(m->day) * 86400 + m->seconds, *c.seconds);
        }
    }
    // A trace's clock axis: the clock of that day; an elapsed axis: the time
    // since the start.
    ChartData trace;
    trace.startClock = 22 * 3600;
    EXPECT_DOUBLE_EQ(MomentOnTimeLine(trace, *ParseChartMoment("23:00")), 3600);
    // 1:00 on the next day is hour 25 counted from the first midnight; less the start at 22:00
    // that leaves 3 hours.
    EXPECT_DOUBLE_EQ(MomentOnTimeLine(trace, *ParseChartMoment("1:00+1")), 3 * 3600);
    ChartData log;
    // Without a start clock nothing is subtracted, so one day and one hour stay 25 hours.
    EXPECT_DOUBLE_EQ(MomentOnTimeLine(log, *ParseChartMoment("1:00+1")), 25 * 3600);
}

TEST(ChartWindowTest, WindowIsTheAxis) {
    ChartData data;
    data.startClock = 8 * 3600;
    data.endSeconds = 3 * 86400;
    // The first estimate, of 4 hours, lies before the window. The second sits exactly on its left
    // edge and must still count towards the scale.
    data.estimate = {{0, 4 * 3600, false}, {86400 + 3600, 1.5 * 3600, false}, {86400 + 7200, 0, false}};
    const ChartScales s = ComputeScales(data, {1200, 600}, ChartWindow{86400 + 3600, 86400 + 5 * 3600});
    EXPECT_DOUBLE_EQ(s.X(86400 + 3600), s.left);
    EXPECT_DOUBLE_EQ(s.X(86400 + 5 * 3600), s.left + s.width);
    // The window is in seconds since the start, the labels in clock time: 8:00 plus a day and an
    // hour reads 9:00, and four hours later 13:00.
    EXPECT_EQ(s.timeTicks.front().label, "9:00");
    EXPECT_EQ(s.timeTicks.back().label, "13:00");
    EXPECT_EQ(s.hoursMax, 1.5);  // what the window shows, not the 4 hours before it
}

// However crowded, labels never overlap in their row, and every warning in
// the window is labelled or counted by the label before it.
TEST(ChartWindowTest, WarningLabelsNeverOverlap) {
    ChartData data;
    data.endSeconds = 7 * 86400;
    // Each day counts down to second 40000, which puts its warnings at 38200, 39100 and 39700.
    for (int d = 0; d < 7; ++d)
        for (const int minutes : {30, 15, 5})
            data.warnings.push_back({d * 86400.0 + 40000 - minutes * 60, minutes});
    // 40 warnings within 195 s, far too close on a week's axis for a label each.
    for (int i = 0; i < 40; ++i)  // a burst
        data.warnings.push_back({6.5 * 86400 + i * 5, 5});
    std::sort(data.warnings.begin(), data.warnings.end(),
              [](const WarningMark& a, const WarningMark& b) { return a.seconds < b.seconds; });
    const auto widthOf = [](const std::string& text) { return 7.0 * static_cast<double>(text.size()); };
    for (const ChartSize size : {ChartSize{1200, 600}, ChartSize{300, 200}, ChartSize{10000, 600}}) {
        // Each size is tried with the whole week and with a window over days 1 and 2, which leaves
        // the burst outside.
        for (const std::optional<ChartWindow> window :
             {std::optional<ChartWindow>(), std::optional(ChartWindow{86400, 3 * 86400})}) {
            SCOPED_TRACE(testing::Message() << size.width << (window ? " window" : ""));
            const ChartScales s = ComputeScales(data, size, window);
            const std::vector<WarningLabel> labels = PlaceWarningLabels(data.warnings, s, widthOf);
            std::size_t counted = 0, inWindow = 0;
            for (const WarningMark& w : data.warnings)
                inWindow += w.seconds >= s.timeStart && w.seconds <= s.timeEnd;
            for (std::size_t i = 0; i < labels.size(); ++i) {
                counted += labels[i].warnings;
                EXPECT_DOUBLE_EQ(labels[i].width, widthOf(labels[i].text));
                // Both sides are booleans: a label carries " +" exactly when it stands for more
                // than one warning.
                EXPECT_EQ(labels[i].warnings > 1, labels[i].text.find(" +") != std::string::npos) << labels[i].text;
                // Compared with every later label, not just the next one, because neighbours in
                // the list may be in different rows.
                for (std::size_t j = i + 1; j < labels.size(); ++j) {
                    if (labels[j].row != labels[i].row) continue;
                    EXPECT_GE(labels[j].x, labels[i].x + labels[i].width + kWarningLabelGap)
                        << labels[i].text << " and " << labels[j].text;
                }
            }
            // No warning is dropped or counted twice: 21 daily ones and the burst of 40 make 61
            // for the whole week, and the window holds 6.
            EXPECT_EQ(counted, inWindow);
        }
    }
}

TEST(ChartScalesTest, AxesSpanTheData) {
    ChartData data;
    data.endSeconds = 5 * 3600;
    data.estimate = {{0, 4.2 * 3600, false}};
    const ChartScales s = ComputeScales(data, {1200, 600});
    EXPECT_EQ(s.timeEnd, 5 * 3600);
    // The axis goes up from 4.2 to a full tick, so the highest estimate stays inside the chart.
    EXPECT_EQ(s.hoursMax, 5);
    EXPECT_EQ(s.hourTicks.front().label, "0h");
    EXPECT_EQ(s.hourTicks.back().label, "5h");
    // Half hours fit at this width.
    EXPECT_EQ(s.timeTicks.size(), 11u);
    EXPECT_EQ(s.timeTicks.front().label, "0:00");
    EXPECT_EQ(s.timeTicks.back().label, "5:00");
    EXPECT_DOUBLE_EQ(s.X(0), s.left);
    EXPECT_DOUBLE_EQ(s.X(5 * 3600), s.left + s.width);

    // The same 5 hours, now labelled by the clock. Midnight comes 1800 s after the start, and the
    // last label is 23:30 plus 5 hours, or 4:30.
    data.startClock = 23 * 3600 + 1800;  // 23:30, across midnight
    const ChartScales clock = ComputeScales(data, {1200, 600});
    EXPECT_EQ(clock.timeTicks.front().label, "23:30");
    EXPECT_EQ(clock.timeTicks[1].label, "0:00");
    EXPECT_DOUBLE_EQ(clock.timeTicks[1].value, 1800);
    EXPECT_EQ(clock.timeTicks.back().label, "4:30");

    // Over days, midnights are numbered.
    data.endSeconds = 3 * 86400;
    const ChartScales days = ComputeScales(data, {1200, 600});
    // With three days to show, the ticks are 12 hours apart and keep to round clock times. The
    // first is therefore the midnight 1800 s in rather than the start at 23:30, and it carries the
    // day number that noon goes without.
    EXPECT_EQ(days.timeTicks[0].label, "0:00 +1日");
    EXPECT_DOUBLE_EQ(days.timeTicks[0].value, 1800);
    EXPECT_EQ(days.timeTicks[1].label, "12:00");
}

}  // namespace
}  // namespace kelvo
