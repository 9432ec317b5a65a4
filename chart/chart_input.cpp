/*
 * Reads a log, a trace or replay output into the one ChartData that the drawing code takes.
 * ReadChartInput clears the result, looks at the first meaningful line and picks a reader. Each
 * reader walks its input in time order and passes every sample to a ChartBuilder, whose Finish
 * closes the last AC span and sets the end time. A trace is run through the monitor again, replay
 * output already holds the results, and for a log the seconds between its lines are counted down
 * here to find the warnings. The first bad line ends the reading and may leave the data half
 * filled.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "chart/chart_data.h"
#include "core/monitor.h"
#include "log/log_file.h"
#include "platform/ascii.h"
#include "platform/text_lines.h"
#include "replay/session.h"
#include "settings/settings.h"
#include "warn/warnings.h"

namespace kelvo {

namespace {

// The settings an estimate was made with, as the picture names them.
std::string SettingsSubtitle(const SettingValues& settings) {
    return "Step " + std::to_string(settings[SettingIndex("Step")]) + " / Count " +
           std::to_string(settings[SettingIndex("Count")]) + " / Reserve " +
           std::to_string(settings[SettingIndex("Reserve")]) + "%";
}

// Collects the series, keeping only the samples that change something.
class ChartBuilder {
public:
    // Keeps a reference, so the data must outlive the builder. Times must not go backwards, and
    // Finish comes last.
    explicit ChartBuilder(ChartData& data) : data_(data) {}

    void Level(double t, int percent) {
        // Values outside 0..100 are stored too, since the drawing code turns them into gaps.
        if (!data_.level.empty() && data_.level.back().percent == percent) return;
        data_.level.push_back({t, percent});
    }
    // The estimate as shown from t on. A sample that only continues the
    // count-down of the one before is left out.
    void Estimate(double t, double remaining, bool charging) {
        // What the tip would show at t had nothing new happened. After 600 at second 100 on
        // battery, 540 at second 160 is left out, while 500 is kept. On AC power the expected
        // value does not move. Differences under half a second count as rounding.
        if (!data_.estimate.empty()) {
            const EstimateSample& last = data_.estimate.back();
            double expected = last.remaining;
            if (!last.charging && last.remaining > 0) expected = std::max(0.0, last.remaining - (t - last.seconds));
            if (last.charging == charging && std::fabs(remaining - expected) < 0.5) return;
            // No estimate stays no estimate, even across a change of source.
            if (last.remaining == 0 && remaining == 0) return;
        } else if (remaining == 0) {
            return;
        }
        data_.estimate.push_back({t, remaining, charging});
    }
    void Source(double t, bool onAC, bool changed) {
        // The first sample has nothing to differ from, so it never counts as a change.
        if (changed && seen_) data_.sourceChanges.push_back(t);
        // A span opens empty and grows with each later sample, including the first one off AC, so
        // it ends at the moment of the change: AC at 0 and 10 and battery at 20 give 0..20.
        // `inAC_` still describes the previous sample here and must be updated last.
        if (onAC && !inAC_) data_.ac.push_back({t, t});
        if (inAC_) data_.ac.back().to = t;
        inAC_ = onAC;
        seen_ = true;
    }
    // Null means that no warning was given. The type needs its namespace because this method hides
    // its name.
    void Warning(double t, const kelvo::Warning* given) {
        if (given) data_.warnings.push_back({t, given->fireAt / 60});
    }
    void Finish(double end) {
        // A span still open would otherwise stop at its last sample.
        if (inAC_) data_.ac.back().to = end;
        data_.endSeconds = end;
    }

private:
    ChartData& data_;
    bool inAC_ = false;
    bool seen_ = false;
};

// --- traces: replayed through the monitor's own code ---

bool ReadTrace(std::string_view text, const ChartReadOptions& options, ChartData& data, ChartError& error) {
    std::vector<TraceTick> ticks;
    TraceError traceError;
    if (!ParseTrace(text, ticks, traceError)) {
        error = {traceError.line, traceError.message};
        return false;
    }
    if (ticks.empty()) {
        error = {0, "the trace holds no ticks"};
        return false;
    }
    data.kind = ChartInputKind::Trace;
    data.startClock = ticks.front().clock;
    data.subtitle = SettingsSubtitle(options.settings);
    ReplaySession session(options.settings, CodePage::Utf8, ticks.front().clock);
    // A reference, so the reads after each Feed see the new state.
    const MonitorState& state = session.engine.state;
    ChartBuilder chart(data);
    ClockUnwrapper unwrap;
    double t = 0;
    for (const TraceTick& tick : ticks) {
        // The tick's own clock starts over at midnight; the chart needs a time that keeps rising.
        t = unwrap.Next(tick.clock);
        // Has to be a copy taken before Feed: a warning shows only as a difference between the
        // latches before and after.
        const AlarmLatches before = state.AlarmFlags;
        session.Feed(tick);
        chart.Level(t, tick.percent);
        chart.Source(t, state.LastACLine == 1, session.report.path == TickPath::Source);
        // The estimate is taken only when the tip was updated, because the picture shows what the
        // user saw and not the engine's inner count.
        if (session.report.changeIconCalled) chart.Estimate(t, state.Remaining, state.LastACLine == 1);
        chart.Warning(t, WarningGiven(before, state.AlarmFlags));
    }
    chart.Finish(t);
    return true;
}

// --- kelvo-replay's output: one object a tick, one tick a second ---

bool ReadReplay(std::string_view text, ChartData& data, ChartError& error) {
    data.kind = ChartInputKind::Replay;
    ChartBuilder chart(data);
    TextLines lines(text);
    std::string_view line;
    AlarmLatches latches;
    double t = 0;
    bool any = false;
    while (lines.NextWithoutCR(line)) {
        if (IsBlank(line)) continue;
        const std::size_t n = lines.Number();
        // With exceptions turned off, a broken line yields a discarded value, which the next check
        // reports.
        const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        if (record.is_discarded() || !record.is_object()) {
            error = {n, "not a JSON object"};
            return false;
        }
        // Fetches a required integer. On failure it has already filled in `error`, so the caller
        // just returns.
        const auto number = [&](const char* key, std::int64_t& out) {
            const auto it = record.find(key);
            if (it == record.end() || !it->is_number_integer()) {
                error = {n, std::string("no whole number \"") + key + "\""};
                return false;
            }
            out = it->get<std::int64_t>();
            return true;
        };
        std::int64_t tick = 0, acline = 0, percent = 0, remaining = 0;
        if (!number("tick", tick) || !number("acline", acline) || !number("percent", percent) ||
            !number("remaining", remaining))
            return false;
        const auto path = record.find("path");
        const auto tip = record.find("tip");
        const auto flags = record.find("flags");
        // "tip" must be present but may be null; "flags" needs five entries, of which the first
        // three are read.
        if (path == record.end() || !path->is_string() || tip == record.end() || flags == record.end() ||
            !flags->is_array() || flags->size() != 5 || !(*flags)[0].is_boolean() || !(*flags)[1].is_boolean() ||
            !(*flags)[2].is_boolean()) {
            error = {n, "not a kelvo-replay record (path, tip and flags expected)"};
            return false;
        }
        // Start records have to be well formed too, but carry no time of their own and are skipped
        // before the order check.
        if (*path == "start") continue;
        // Tick 1 is second 0. Ticks may be missing, but one that repeats or goes back is refused,
        // since the builder relies on rising times.
        if (tick < 1 || (any && static_cast<double>(tick - 1) <= t)) {
            error = {n, "tick " + std::to_string(tick) + " does not follow the tick before it"};
            return false;
        }
        t = static_cast<double>(tick - 1);
        // Starts from the previous latches and replaces only the three warning flags, so the
        // comparison below sees nothing else change.
        AlarmLatches now = latches;
        now.Warned5 = (*flags)[0].get<bool>() ? kTrue : kFalse;
        now.Warned15 = (*flags)[1].get<bool>() ? kTrue : kFalse;
        now.Warned30 = (*flags)[2].get<bool>() ? kTrue : kFalse;
        chart.Level(t, static_cast<int>(percent));
        chart.Source(t, acline == 1, *path == "source");
        // A null tip means nothing new was shown, and the count-down of the sample before goes on.
        if (!tip->is_null()) chart.Estimate(t, static_cast<double>(remaining), acline == 1);
        chart.Warning(t, WarningGiven(latches, now));
        latches = now;
        any = true;
    }
    if (!any) {
        error = {0, "no tick records"};
        return false;
    }
    chart.Finish(t);
    return true;
}

// --- the measurement log ---

bool ParseWhole(std::string_view field, std::int64_t& out) {
    // Twelve characters cannot overflow 64 bits. The whole field must be used up, so "12x" and "
    // 12" fail; a minus sign passes and is left to the caller's range check.
    if (field.empty() || field.size() > 12) return false;
    const auto r = std::from_chars(field.data(), field.data() + field.size(), out);
    return r.ec == std::errc() && r.ptr == field.data() + field.size();
}

// Empty fields count: "a,,b" gives three. The views point into `line` and are valid only as long
// as its text.
std::vector<std::string_view> SplitCommas(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t comma = line.find(',', pos);
        fields.push_back(line.substr(pos, comma == std::string_view::npos ? line.npos : comma - pos));
        if (comma == std::string_view::npos) return fields;
        pos = comma + 1;
    }
}

// One data line: seconds since the power source last changed, the level, and the rate in seconds
// per percent.
struct LogLine {
    bool ac = false;
    std::int64_t elapsed = 0;
    std::int64_t percent = 0;
    std::int64_t rate = 0;
};

bool ParseDataLine(std::string_view line, LogLine& out, std::string& message) {
    const std::vector<std::string_view> f = SplitCommas(line);
    if (f.size() != 4) {
        message = "expected 4 fields \"AC\"|\"DC\",elapsed,percent,rate, found " + std::to_string(f.size());
        return false;
    }
    // The quotes belong to the field, as in "DC",3600,84,150 with its source in quotes and its
    // numbers bare.
    if (f[0] != "\"AC\"" && f[0] != "\"DC\"") {
        message = "the power source is not \"AC\" or \"DC\"";
        return false;
    }
    out.ac = f[0] == "\"AC\"";
    static const char* const names[3] = {"elapsed seconds", "percent", "rate"};
    static const std::int64_t limits[3] = {kSecondsPerDay, 255, 100000};
    std::int64_t* values[3] = {&out.elapsed, &out.percent, &out.rate};
    for (int i = 0; i < 3; ++i) {
        // On failure, the fields already read stay in `out`. A percent of up to 255 is let through
        // and becomes a gap in the picture.
        if (!ParseWhole(f[static_cast<std::size_t>(i) + 1], *values[i]) || *values[i] < 0 || *values[i] > limits[i]) {
            message = std::string(names[i]) + " is not a whole number in 0.." + std::to_string(limits[i]);
            return false;
        }
    }
    return true;
}

// The settings the log's first line holds after its memo, in the order the
// log writes them.
constexpr std::size_t kLogSettings[] = {SettingIndex("Step"), SettingIndex("Count"), SettingIndex("Reserve")};

// The settings line: the memo in quotes (a quote inside doubled), then the
// settings. Read from the right, so a comma in the memo does no harm;
// `settings` is left as it was when the line is not one.
bool ParseSettingsLine(std::string_view line, std::string& memo, SettingValues& settings) {
    std::string_view rest = line;
    // Collected in a copy, so a failure halfway does not leave the caller with some of the
    // settings.
    SettingValues read = settings;
    // Runs backwards through the list. From "a, b",1,2,3 it takes 3 as Reserve, 2 as Count and 1
    // as Step, and the quoted memo remains with its comma.
    for (std::size_t i = std::size(kLogSettings); i-- > 0;) {
        const std::size_t comma = rest.rfind(',');
        if (comma == std::string_view::npos) return false;
        const std::optional<std::int16_t> v = ParseSetting(kSettings[kLogSettings[i]], rest.substr(comma + 1));
        if (!v) return false;
        read[kLogSettings[i]] = *v;
        rest = rest.substr(0, comma);
    }
    // The length check keeps a single quote from passing as both the opening and the closing one.
    if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return false;
    rest = rest.substr(1, rest.size() - 2);
    memo.clear();
    // Turns each doubled quote into one. This works on the raw bytes before the code page is
    // known, because neither cp932 nor UTF-8 uses the quote or the comma as part of a longer
    // character.
    for (std::size_t i = 0; i < rest.size(); ++i) {
        memo += rest[i];
        if (rest[i] == '"' && i + 1 < rest.size() && rest[i + 1] == '"') ++i;
    }
    settings = read;
    return true;
}

// Builds the heading as it would stand in a log in this code page, so that the two can be compared
// byte for byte.
std::string HeadingLine(CodePage cp) {
    std::string line;
    for (const char* heading : kLogHeadings) {
        if (!line.empty()) line += ',';
        line += '"' + ToAnsi(heading, cp) + '"';
    }
    return line;
}

// The estimate the tip showed at a log line: the line's rate is the whole
// part of the average, so this is low by at most one second a percent.
double LogEstimate(const LogLine& l, std::int16_t reserve) {
    // With a rate of 150 and 84 percent, a reserve of 5 leaves 79 percent, or 11850 seconds, on
    // battery; on AC power the missing 16 percent take 2400. A level below the reserve gives a
    // negative product, which is clamped to 0, meaning no estimate.
    if (l.rate <= 0 || l.percent > 100) return 0;
    const double left = static_cast<double>(l.ac ? 100 - l.percent : l.percent - reserve);
    // A hand-edited reserve far below zero must not overflow the 32-bit
    // estimate.
    const double most = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    return std::clamp(std::nearbyint(static_cast<double>(l.rate) * left), 0.0, most);
}

bool ReadLog(std::string_view text, const ChartReadOptions& options, ChartData& data, ChartError& error) {
    data.kind = ChartInputKind::Log;
    TextLines lines(text);
    std::string_view line;
    SettingValues settings = AbsentSettingValues();

    std::string message;
    std::string memo;
    {
        // Reads ahead on a copy. `lines` moves past the two head lines only when both are
        // recognised; otherwise the loop below starts again at the first line and reads it as
        // data.
        TextLines peek = lines;
        std::string_view first, second;
        peek.NextWithoutCR(first);
        if (!peek.NextWithoutCR(second)) second = {};
        const bool settingsLine = ParseSettingsLine(first, memo, settings);
        const std::optional<CodePage> found = LogHeadingCodePage(second);
        LogLine data1;
        if (settingsLine && found) {
            if (options.codePage && *options.codePage != *found) {
                error = {2, std::string("not the heading line of a log in ") + CodePageName(*options.codePage)};
                return false;
            }
            // With an empty memo, the title stays the file's name.
            if (!memo.empty()) data.title = FromAnsi(memo, *found);
            data.subtitle = SettingsSubtitle(settings);
            lines = peek;
        } else if (ParseDataLine(first, data1, message)) {
            // A log whose file was deleted while logging went on: data
            // lines only, the settings unknown.
            settings = options.settings;
        } else if (settingsLine) {
            error = {2, "not the heading line of a log in cp932 or utf-8"};
            return false;
        } else {
            error = {1, "not the settings line of a log (\"memo\",step,count,reserve)"};
            return false;
        }
    }

    // The engine's own warning checks, run on the estimate the log shows.
    RecordingPlatform platform;
    // Warnings go to a recording platform; only the latches are read here to see whether one was
    // given.
    Engine engine(platform);
    MonitorState& state = engine.state;
    ChartBuilder chart(data);

    // A line's time is segmentBase + wraps + elapsed. A first line at 600 sets the base to -600
    // and lands on 0, so a second at 750 lands on 150. If the source then changes and the next
    // line says 1, the base becomes 150 and the time 151.
    double segmentBase = 0, wraps = 0, t = 0;
    std::int64_t previousElapsed = 0;
    bool previousAC = false, any = false;
    // Above the highest re-arm level every check does the same (it clears
    // the latches), so a long count-down is checked once there and then
    // skipped to that level.
    std::int32_t highestRearm = 0;
    for (const kelvo::Warning& w : kWarnings)
        highestRearm = std::max(highestRearm, w.rearmAt);
    // Replays the seconds after `t` up to the next line, so it must run before `t` and the state
    // take that line's values. Were the highest re-arm level 2000, then 7999 left after a check
    // would allow a skip of 5998, down to 2001, and the next check would fall exactly on 2000. The
    // skip never passes `until`.
    auto countDownTo = [&](double until) {
        // The tick counts down and checks once a second between lines.
        for (double s = t + 1; s <= until && state.Remaining > 0 && !previousAC; s += 1) {
            const AlarmLatches before = state.AlarmFlags;
            --state.Remaining;
            CheckWarnings(engine);
            chart.Warning(s, WarningGiven(before, state.AlarmFlags));
            const double skip =
                std::min(std::floor(until - s), static_cast<double>(state.Remaining - highestRearm - 1));
            if (skip > 0) {
                state.Remaining -= static_cast<std::int32_t>(skip);
                s += skip;
            }
        }
    };
    while (lines.NextWithoutCR(line)) {
        LogLine l;
        const std::size_t n = lines.Number();
        if (IsBlank(line)) continue;
        if (!ParseDataLine(line, l, message)) {
            error = {n, message};
            return false;
        }
        // The elapsed column restarts at 0 or 1 when the source changes; the
        // time from the last line before the change to the change itself is
        // not in the log, so the new spell starts at that line.
        const bool changed = any && (l.ac != previousAC || (l.elapsed < previousElapsed && l.elapsed <= 1));
        double next;
        if (!any) {
            segmentBase = -static_cast<double>(l.elapsed);
            next = 0;
        } else if (changed) {
            segmentBase = t;
            wraps = 0;
            next = t + static_cast<double>(l.elapsed);
        } else {
            if (l.elapsed < previousElapsed) wraps += kSecondsPerDay;
            next = segmentBase + wraps + static_cast<double>(l.elapsed);
        }
        if (any) countDownTo(next);
        t = next;
        const double estimate = LogEstimate(l, settings[SettingIndex("Reserve")]);
        chart.Level(t, static_cast<int>(l.percent));
        chart.Source(t, l.ac, changed);
        chart.Estimate(t, estimate, l.ac);
        // LogEstimate limits its result to the 32-bit range, so the cast cannot overflow.
        state.Remaining = static_cast<std::int32_t>(estimate);
        if (!l.ac && !changed) {
            // The new estimate can itself fall past a warning level that the count-down had not
            // reached.
            const AlarmLatches before = state.AlarmFlags;
            CheckWarnings(engine);
            chart.Warning(t, WarningGiven(before, state.AlarmFlags));
        }
        // Updated last, since the tests above and countDownTo need the values of the line before.
        previousAC = l.ac;
        previousElapsed = l.elapsed;
        any = true;
    }
    if (!any) {
        error = {0, "the log holds no data lines"};
        return false;
    }
    chart.Finish(t);
    return true;
}

}  // namespace

// UTF-8 is tried first. The match is exact, so a heading with anything added or changed is not
// recognised.
std::optional<CodePage> LogHeadingCodePage(std::string_view line) {
    for (CodePage cp : {CodePage::Utf8, CodePage::Cp932})
        if (line == HeadingLine(cp)) return cp;
    return std::nullopt;
}

ChartInputKind DetectChartInput(std::string_view text) {
    TextLines lines(text);
    std::string_view line;
    // The first line that is neither blank nor a # comment decides by its first character alone;
    // whether the rest fits is left to the reader. Input without such a line counts as a trace.
    while (lines.NextWithoutCR(line)) {
        const std::size_t first = line.find_first_not_of(kBlanks);
        if (first == std::string_view::npos || line[first] == '#') continue;
        if (line[first] == '{') return ChartInputKind::Replay;
        if (line[first] == '"') return ChartInputKind::Log;
        return ChartInputKind::Trace;
    }
    return ChartInputKind::Trace;
}

bool ReadChartInput(std::string_view text, const std::string& name, const ChartReadOptions& options, ChartData& data,
                    ChartError& error) {
    // A reused object would otherwise keep the series of an earlier input, as the readers only
    // append.
    data = ChartData{};
    data.title = name;
    switch (DetectChartInput(text)) {
        case ChartInputKind::Log: return ReadLog(text, options, data, error);
        case ChartInputKind::Replay: return ReadReplay(text, data, error);
        case ChartInputKind::Trace: break;
    }
    return ReadTrace(text, options, data, error);
}

}  // namespace kelvo
