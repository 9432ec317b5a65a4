// Thirty days of random power readings, one tick a second, through the
// monitor as kelvo-replay runs it, with every tick checked: the history and
// estimate in range, the minute code and tip as the tray gets them (the tip
// fitting its 63 bytes in UTF-8 and in CP932), the latches moving only as
// the warning and sound rules allow, and at the end a log of well-formed
// lines, one for every change point and change of source.
//
// Then the same month through RunReplay itself, its JSON output read back
// line by line through a pipe and checked the same way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/status_text.h"
#include "engine_fixture.h"
#include "log/log_file.h"
#include "platform/recording/recording_platform.h"
#include "replay/replay.h"
#include "soak_model.h"
#include "warn/warnings.h"

namespace kelvo {
namespace {

using testing::ReadFile;
using testing::TempDir;

// 2,592,000 ticks. It is both the length of the trace and the count the two tests measure their
// totals against.
constexpr long kMonth = 30L * 86400;

// One set of values each test is run with. A fixed seed gives the same trace on every run, so a
// failing tick number can be reached again.
struct Settings {
    const char* name;
    std::int16_t step, count, reserve;
    std::uint32_t seed;
};

const Settings kRuns[] = {
    {"defaults", 1, 7, 0, 20240101},
    {"coarse", 3, 3, 10, 777},
};

// The data line the log must hold for a tick, made from the tick's inputs
// and results.
struct LogLine {
    // True only for a line status of 1. Both 0 and a glitch of 255 are expected as "DC" in the
    // log.
    bool ac;
    long elapsed;
    int percent;
    long rate;
};

// Empty fields are kept, so "a,,b" gives three and a line without a comma gives itself. Quotes get
// no special treatment: a comma inside a quoted field would split it too.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t comma = line.find(',', pos);
        out.push_back(line.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (comma == std::string::npos) return out;
        pos = comma + 1;
    }
}

// Plain decimal, as the log writes numbers: no sign, blank or leading zero.
bool PlainNumber(const std::string& s) {
    // "0" passes, while "05" and an empty field do not. The limit of ten digits comes before any
    // conversion with stol.
    if (s.empty() || s.size() > 10 || (s[0] == '0' && s.size() > 1)) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Both encodings are measured because a Japanese character usually takes three bytes in UTF-8 but
// two in CP932, so the lengths differ for the same tip.
bool FitsTip(const std::string& utf8) {
    return ToAnsi(utf8, CodePage::Utf8).size() <= 63 && ToAnsi(utf8, CodePage::Cp932).size() <= 63;
}

// The latch rules, applied to the latches before a tick.
struct LatchModel {
    // The flags carry over from tick to tick for the whole month, while the two lists hold one
    // tick's output and are cleared by the test before each use.
    AlarmLatches flags;
    std::vector<std::string> sounds;
    std::vector<FormId> windows;

    // Each warning is armed again well above the limit where it is given: 2400 for 1800, 1200 for
    // 900, 600 for 300. An estimate that wobbles from 1790 to 2000 and back therefore warns once,
    // and only a climb to 2400 lets the 30-minute warning come again.
    void Warnings(std::int32_t remaining, const MonitorState& s) {
        if (remaining >= 2400) flags.Warned30 = kFalse;
        if (remaining >= 1200) flags.Warned15 = kFalse;
        if (remaining >= 600) flags.Warned5 = kFalse;
        auto give = [&](Bool16& latch, std::int32_t limit, const char* sound, FormId window) {
            if (latch != 0 || remaining > limit || remaining <= 0) return;
            // A warning latches the wider ones along with itself, and it does so even when Talk
            // and Window are both off.
            flags.Warned30 = kTrue;
            if (limit <= 900) flags.Warned15 = kTrue;
            if (limit <= 300) flags.Warned5 = kTrue;
            if (s.Talk != 0) sounds.emplace_back(sound);
            if (s.Window != 0) windows.push_back(window);
        };
        // The narrowest limit must be tried first. With all latches clear and 250 seconds left,
        // the first call sets all three and the other two return, so one warning is given. In the
        // opposite order the same tick would give three.
        give(flags.Warned5, 300, "05MIN.WAV", FormId::frm05min);
        give(flags.Warned15, 900, "15MIN.WAV", FormId::frm15min);
        give(flags.Warned30, 1800, "30MIN.WAV", FormId::frm30min);
    }
    // Each source clears the other's latch, so going 1, 0, 1 plays a sound at both changes. A
    // status of 255 touches neither latch, so 1, 255, 1 plays nothing the second time. The latches
    // move even when Talk is off.
    void Source(std::int16_t line, const MonitorState& s) {
        if (line == 0) {
            if (flags.PlayedBattery == 0 && s.Talk != 0) sounds.emplace_back("BATTERY.WAV");
            flags.PlayedBattery = kTrue;
            flags.PlayedAC = kFalse;
        } else if (line == 1) {
            if (flags.PlayedAC == 0 && s.Talk != 0) sounds.emplace_back("ACPOWER.WAV");
            flags.PlayedAC = kTrue;
            flags.PlayedBattery = kFalse;
        }
    }
};

bool Same(const AlarmLatches& a, const AlarmLatches& b) {
    return a.Warned5 == b.Warned5 && a.Warned15 == b.Warned15 && a.Warned30 == b.Warned30 && a.PlayedAC == b.PlayedAC &&
           a.PlayedBattery == b.PlayedBattery;
}

// Fails the test at the first bad tick, naming it, instead of flooding.
#define SOAK_CHECK(cond)                                                                                         \
    do {                                                                                                         \
        if (!(cond)) {                                                                                           \
            ADD_FAILURE() << "tick " << n << ": " #cond << " (clock " << t.clock << ", acline " << int(t.acLine) \
                          << ", percent " << int(t.percent) << ")";                                              \
            return;                                                                                              \
        }                                                                                                        \
    } while (0)

// GoogleTest finds this by its name and argument type and uses it to show the parameter in its
// messages instead of the raw bytes of the struct.
void PrintTo(const Settings& s, std::ostream* out) { *out << s.name; }

class SoakTest : public ::testing::TestWithParam<Settings> {};

TEST_P(SoakTest, MonthThroughTheEngine) {
    const Settings& run = GetParam();
    testing::SoakTraceStats stats;
    const std::vector<TraceTick> trace = testing::MakeSoakTrace(run.seed, kMonth, stats);
    // These guard the test itself: a trace with hardly any plugging, glitches or suspends would
    // pass the checks below without exercising them.
    ASSERT_GT(stats.plugs, 50);
    ASSERT_GT(stats.levelGlitches + stats.lineGlitches, 100);
    ASSERT_GT(stats.suspends, 10);

    TempDir dir;
    // CP932, as on the Japanese desktop the program was made for.
    RecordingPlatform platform(CodePage::Cp932);
    platform.SaveSetting("kelvo", "BATTERY", "Step", std::to_string(run.step));
    platform.SaveSetting("kelvo", "BATTERY", "Count", std::to_string(run.count));
    platform.SaveSetting("kelvo", "BATTERY", "Reserve", std::to_string(run.reserve));
    platform.SaveSetting("kelvo", "BATTERY", "Talk", "True");
    platform.SaveSetting("kelvo", "BATTERY", "Window", "True");
    Engine engine(platform);
    MonitorState& s = engine.state;
    InitMonitor(engine);
    DisplayIcon(engine);

    std::vector<LogLine> expectedLog;
    // Reads the state as the tick left it, so it must be called after Tick. A clock behind
    // BaseTime has a day added: 100 against a base of 86300 gives -86200, which becomes 200. The
    // rate is cut, not rounded, so 53.3 is expected as 53.
    auto expectLine = [&](float clock) {
        long elapsed = std::lrint(std::nearbyint(static_cast<double>(clock) - s.BaseTime));
        if (elapsed < 0) elapsed += 86400;
        expectedLog.push_back({s.LastACLine == 1, elapsed, s.Percent[0], static_cast<long>(std::floor(s.Rate[0]))});
    };

    TickReport report;
    LatchModel model;
    long counts[4] = {};
    long warnings = 0;
    // SOAK_CHECK leaves by a plain return, so the loop sits in a lambda of its own. The first bad
    // tick ends the loop, and the HasFailure check after it ends the test.
    [&] {
        for (long n = 1; n <= kMonth; ++n) {
            const TraceTick& t = trace[static_cast<std::size_t>(n - 1)];
            // Tick overwrites these, and the checks below compare the state before and after.
            const std::int16_t lastLine = s.LastACLine;
            const std::int32_t lastRemaining = s.Remaining;
            const std::int16_t lastPoints = s.Points;
            // Without this the sounds, forms and notifications of earlier ticks would be counted
            // again in this one.
            platform.ClearRecords();
            platform.SetPower(t.acLine, t.percent);
            platform.SetClock(t.clock);
            Tick(engine, report);
            ++counts[static_cast<int>(report.path)];

            SOAK_CHECK(s.Points >= 0 && s.Points <= kHistoryDepth);
            // The number of points may stay or grow but must not drop, not even when the source
            // changes.
            SOAK_CHECK(s.Points >= lastPoints);
            SOAK_CHECK(s.Remaining >= 0);
            SOAK_CHECK(s.Rate[0] >= 0 && s.Rate[0] <= 600);
            // Glitches are not filtered out on the way in: a level or line status of 255 must show
            // up in the state as it was read.
            SOAK_CHECK(s.Percent[0] == t.percent && s.LastACLine == t.acLine);
            // 86400 itself is allowed, since a clock in the last half second of the day rounds up
            // to it.
            SOAK_CHECK(s.Stamp[0] >= 0 && s.Stamp[0] <= 86400);
            // Holds both ways, and for glitches too: a change to or from 255 counts as a change of
            // source.
            SOAK_CHECK((report.path == TickPath::Source) == (t.acLine != lastLine));
            // The count-down takes off one second for each tick, whatever the clock did, so a
            // suspend of hours still costs one. It runs only when the line status was already 0.
            if (report.path == TickPath::Countdown) SOAK_CHECK(s.Remaining == lastRemaining - 1 && lastLine == 0);
            if (report.path == TickPath::None) SOAK_CHECK(s.Remaining == lastRemaining && platform.notifies.empty());
            SOAK_CHECK(report.changeIconCalled == (report.path != TickPath::None));
            if (report.changeIconCalled) {
                SOAK_CHECK(report.minutes >= -2 && report.minutes <= 299);
                SOAK_CHECK(report.minutes == RemainingMinutes(s));
                SOAK_CHECK(FitsTip(report.tip));
                // The tray holds the whole tip, never a cut one.
                SOAK_CHECK(FromAnsi(TipBytes(engine.tray.TimeIcon), CodePage::Cp932) == report.tip);
            }
            SOAK_CHECK(platform.notifies.size() <= 2);

            model.sounds.clear();
            model.windows.clear();
            if (report.path == TickPath::Source) model.Source(s.LastACLine, s);
            // Warnings are modelled only where a battery tick has counted down or recomputed the
            // estimate. A change of source gives its own sound and no warning on that tick.
            if (report.path == TickPath::Countdown || (report.path == TickPath::Point && s.LastACLine == 0))
                model.Warnings(s.Remaining, s);
            SOAK_CHECK(Same(model.flags, s.AlarmFlags));
            SOAK_CHECK(model.sounds == platform.sounds);
            SOAK_CHECK(model.windows == platform.formsLoaded);
            // A narrower latch implies the wider ones. Giving a warning sets them together, and
            // the arming levels of 600, 1200 and 2400 release the narrowest first.
            SOAK_CHECK(s.AlarmFlags.Warned5 == 0 || s.AlarmFlags.Warned15 != 0);
            SOAK_CHECK(s.AlarmFlags.Warned15 == 0 || s.AlarmFlags.Warned30 != 0);
            warnings += static_cast<long>(platform.formsLoaded.size());

            // Stands before the n == 1 block on purpose: tick 1 gets its line there, once logging
            // has started, and would otherwise be expected twice.
            if (s.LogActive != 0 && (report.path == TickPath::Source || report.path == TickPath::Point))
                expectLine(t.clock);
            if (n == 1) {
                // Logging starts after the first tick, as from the start dialog.
                s.LogFile = dir / "KELVO.LOG";
                SOAK_CHECK(StartLog(engine) == 0);
                WriteLog(engine);
                expectLine(t.clock);
            }
        }
    }();
    if (HasFailure()) return;
    // At least 259,200 ticks must have counted down, or the warning rules were hardly put to use.
    EXPECT_GT(counts[static_cast<int>(TickPath::Countdown)], kMonth / 10);
    EXPECT_GT(warnings, 20);
    std::printf(
        "%s: %ld ticks: %ld source, %ld point, %ld countdown, %ld none; %ld alert windows; "
        "%ld plugs, %ld unplugs, %ld level and %ld line glitches, %ld suspends, %ld clock steps; "
        "%zu log lines\n",
        run.name, kMonth, counts[static_cast<int>(TickPath::Source)], counts[static_cast<int>(TickPath::Point)],
        counts[static_cast<int>(TickPath::Countdown)], counts[static_cast<int>(TickPath::None)], warnings, stats.plugs,
        stats.unplugs, stats.levelGlitches, stats.lineGlitches, stats.suspends, stats.clockSteps,
        expectedLog.size() + 2);

    // The log: two head lines and one well-formed data line per expected line.
    const std::string text = ReadFile(s.LogFile);
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Searching for the full line ending means that leftover text without one fails the test
        // instead of passing as a last line.
        const std::size_t end = text.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos) << "the log ends in a cut line";
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    ASSERT_EQ(lines.size(), expectedLog.size() + 2);
    EXPECT_EQ(FromAnsi(lines[0], CodePage::Cp932), "\"ログの１行目に出力\"," + std::to_string(run.step) + "," +
                                                       std::to_string(run.count) + "," + std::to_string(run.reserve));
    EXPECT_EQ(FromAnsi(lines[1], CodePage::Cp932), "\"電源\",\"通算時間\",\"充電量\",\"放電率\"");
    for (std::size_t i = 0; i < expectedLog.size(); ++i) {
        const LogLine& e = expectedLog[i];
        const std::string& line = lines[i + 2];
        const std::vector<std::string> fields = Split(line);
        // The field count is asserted before the fields are indexed, and their form before stol,
        // which would throw on text that is not a number.
        ASSERT_EQ(fields.size(), 4u) << line;
        ASSERT_EQ(fields[0], e.ac ? "\"AC\"" : "\"DC\"") << "line " << i + 3;
        for (int f = 1; f < 4; ++f)
            ASSERT_TRUE(PlainNumber(fields[static_cast<std::size_t>(f)])) << line;
        const long elapsed = std::stol(fields[1]), percent = std::stol(fields[2]), rate = std::stol(fields[3]);
        ASSERT_TRUE(elapsed >= 0 && elapsed <= 86400) << line;
        ASSERT_EQ(elapsed, e.elapsed) << "line " << i + 3;
        ASSERT_TRUE((percent >= 0 && percent <= 100) || percent == 255) << line;
        ASSERT_EQ(percent, e.percent) << "line " << i + 3;
        ASSERT_TRUE(rate >= 0 && rate <= 600) << line;
        ASSERT_EQ(rate, e.rate) << "line " << i + 3;
    }
}

// Reads one JSON value's text after "key": in a line of kelvo-replay output.
std::string_view Field(std::string_view line, std::string_view key) {
    // The quotes and the colon are part of the pattern, so a key is not found inside a longer one.
    // The first match wins. The result points into the line, and a missing key gives an empty
    // view.
    const std::string pattern = "\"" + std::string(key) + "\":";
    const std::size_t at = line.find(pattern);
    if (at == std::string_view::npos) return {};
    std::size_t begin = at + pattern.size(), end = begin;
    if (line[begin] == '"') {
        // An escaped quote must not end the string, so the character after a backslash is skipped.
        // The returned text keeps its outer quotes, which Unquote takes off.
        for (end = begin + 1; end < line.size() && line[end] != '"'; ++end)
            if (line[end] == '\\') ++end;
        return line.substr(begin, end + 1 - begin);
    }
    // Commas inside brackets belong to the value: from "flags":[0,1,0,0,0],"x":1 the whole array
    // is returned. A closing brace at depth 0 is the end of the line's object and so ends its last
    // value.
    int depth = 0;
    for (; end < line.size(); ++end) {
        const char c = line[end];
        if (c == '[' || c == '{') ++depth;
        if (c == ']' || c == '}') {
            if (depth == 0) break;
            --depth;
        }
        if (c == ',' && depth == 0) break;
    }
    return line.substr(begin, end - begin);
}

// A JSON string's text (the tips hold no escapes but quotes and backslashes).
std::string Unquote(std::string_view s) {
    std::string out;
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] == '\\') ++i;
        out += s[i];
    }
    return out;
}

TEST_P(SoakTest, MonthThroughRunReplay) {
    const Settings& run = GetParam();
    testing::SoakTraceStats stats;
    const std::vector<TraceTick> trace = testing::MakeSoakTrace(run.seed, kMonth, stats);

    ReplayOptions options;
    options.settings[SettingIndex("Step")] = run.step;
    options.settings[SettingIndex("Count")] = run.count;
    options.settings[SettingIndex("Reserve")] = run.reserve;
    options.settings[SettingIndex("Talk")] = options.settings[SettingIndex("Window")] = kTrue;
    options.codePage = CodePage::Cp932;
    TempDir dir;
    options.logFile = dir / "KELVO.LOG";

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::FILE* out = ::fdopen(fds[1], "w");
    std::FILE* in = ::fdopen(fds[0], "r");
    ReplayResult result;
    // The replay needs a thread of its own because a pipe holds only a limited amount: with no one
    // reading, the writer would block once it was full. Closing the stream is what gives the
    // reader its end of file.
    std::thread writer([&] {
        result = RunReplay(options, trace, out);
        std::fclose(out);
    });

    long expected = 0, bad = 0;
    std::string firstBad;
    char* buffer = nullptr;
    std::size_t capacity = 0;
    ssize_t length = 0;
    // Counts every bad line but keeps only the first for the message.
    auto fail = [&](const std::string& why, std::string_view line) {
        if (bad++ == 0) firstBad = why + ": " + std::string(line);
    };
    while ((length = ::getline(&buffer, &capacity, in)) > 0) {
        // The last character is taken to be the newline and is left out. The view is good only
        // until the next getline, which reuses the buffer.
        const std::string_view line(buffer, static_cast<std::size_t>(length - 1));
        if (std::stol(std::string(Field(line, "tick"))) != expected++) fail("tick number", line);
        const long points = std::stol(std::string(Field(line, "points")));
        if (points < 0 || points > 7) fail("points", line);
        if (std::stol(std::string(Field(line, "remaining"))) < 0) fail("remaining", line);
        const std::string_view minutes = Field(line, "minutes");
        if (minutes != "null") {
            const long m = std::stol(std::string(minutes));
            if (m < -2 || m > 299) fail("minutes", line);
            if (!FitsTip(Unquote(Field(line, "tip")))) fail("tip", line);
        }
        const std::string_view flags = Field(line, "flags");
        // Four commas mean five values, one for each latch.
        if (flags.size() < 2 || std::count(flags.begin(), flags.end(), ',') != 4) fail("flags", line);
        if (!(line.size() > 2 && line.front() == '{' && line.back() == '}')) fail("not one object", line);
    }
    std::free(buffer);
    std::fclose(in);
    // The result is written by the other thread, so it may be read only after the join.
    writer.join();
    EXPECT_EQ(bad, 0) << firstBad;
    // Tick numbers start at 0, so the output holds one line more than the trace has ticks: 0 to
    // 2,592,000.
    EXPECT_EQ(expected, kMonth + 1);
    EXPECT_FALSE(result.outputFailed);
    EXPECT_EQ(result.logError, 0);
}

// The name ends up in the test's own, as in Month/SoakTest.MonthThroughRunReplay/coarse, so each
// entry of kRuns needs a different one made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Month, SoakTest, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<Settings>& info) { return info.param.name; });

}  // namespace
}  // namespace kelvo
