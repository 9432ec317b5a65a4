/*
 * Turns a tick trace, kelvo-replay output or a measurement log into the series a chart is drawn
 * from: level, estimate, time on AC, source changes and warnings. ReadChart learns the kind from
 * the first line that is neither blank nor a comment, sets up the one matching reader and hands it
 * the lines in order, then calls its Finish. The three readers differ in how they obtain time,
 * estimate and warnings, but all write through a ChartBuilder, which drops samples that add
 * nothing. They hold references to the caller's options and data, so both must outlive them. Times
 * must not run backwards, because the builder compares a sample only with what came before it.
 */
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "chart/chart_data.h"
#include "core/monitor.h"
#include "log/log_file.h"
#include "platform/ascii.h"
#include "platform/text_lines.h"
#include "replay/line_reader.h"
#include "replay/session.h"
#include "replay/trace.h"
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

// How long a record runs, as the elapsed axis counts: "6:10:55", or
// "7日 0:00:00" past a day.
std::string SpanText(double seconds) {
    // The seconds are rounded first, so that the parts below are cut from one whole number: 22255
    // gives 22255 / 3600 = 6, 370 % 60 = 10 and 22255 % 60 = 55, that is "6:10:55".
    const auto whole = static_cast<long long>(std::llround(seconds));
    char text[64];
    const long long days = whole / kSecondsPerDay, rest = whole % kSecondsPerDay;
    if (days > 0)
        std::snprintf(text, sizeof text, "%lld日 %lld:%02lld:%02lld", days, rest / 3600, rest / 60 % 60, rest % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", rest / 3600, rest / 60 % 60, rest % 60);
    return text;
}

// Collects the series, keeping only the samples that change something.
class ChartBuilder {
public:
    explicit ChartBuilder(ChartData& data) : data_(data) {}

    void Level(double t, int percent) {
        // The level holds until the next sample, so a repeated percent needs no point of its own.
        if (!data_.level.empty() && data_.level.back().percent == percent) return;
        data_.level.push_back({t, percent});
    }
    // The estimate as shown from t on. A sample that only continues the
    // count-down of the one before is left out.
    void Estimate(double t, double remaining, bool charging) {
        if (!data_.estimate.empty()) {
            const EstimateSample& last = data_.estimate.back();
            // The new value is compared with what the last stored sample predicts, not with the
            // last one offered, so small deviations cannot add up unnoticed. On battery, 3600
            // stored at t = 100 predicts 3590 at t = 110: 3590 is dropped, 3580 is stored. While
            // charging the prediction stays at the stored value.
            double expected = last.remaining;
            if (!last.charging && last.remaining > 0) expected = std::max(0.0, last.remaining - (t - last.seconds));
            if (last.charging == charging && std::fabs(remaining - expected) < 0.5) return;
            // Reached when only the source differs: two zeros both mean that there is no estimate,
            // so the change of source alone stores nothing.
            if (last.remaining == 0 && remaining == 0) return;
        } else if (remaining == 0) {
            // The series starts at the first real estimate; zeros before it are left out.
            return;
        }
        data_.estimate.push_back({t, remaining, charging});
    }
    void Source(double t, bool onAC, bool changed) {
        // A change reported with the very first sample is not marked, since nothing was charted
        // before it.
        if (changed && seen_) data_.sourceChanges.push_back(t);
        if (onAC && !inAC_) data_.ac.push_back({t, t});
        // inAC_ still holds the previous sample's source here, so the first sample off AC also
        // stretches the span. AC at 0 and 60, then battery at 120, gives the span 0 to 120.
        // Updating inAC_ earlier would end it at 60.
        if (inAC_) data_.ac.back().to = t;
        inAC_ = onAC;
        seen_ = true;
    }
    // Takes the result of WarningGiven as it is, null when no warning was given. The mark carries
    // minutes, so a fireAt of 1800 becomes 30. The type needs its namespace because this method's
    // name hides it.
    void Warning(double t, const kelvo::Warning* given) {
        if (given) data_.warnings.push_back({t, given->fireAt / 60});
    }
    // To be called once after the last sample: it closes an AC span still open and fixes where the
    // time line ends.
    void Finish(double end) {
        if (inAC_) data_.ac.back().to = end;
        data_.endSeconds = end;
    }

private:
    ChartData& data_;
    bool inAC_ = false;
    bool seen_ = false;
};

// --- traces: replayed through the monitor's own code, a tick at a time ---

class TraceChart {
public:
    TraceChart(const ChartReadOptions& options, ChartData& data) : options_(options), data_(data), chart_(data) {}

    void Tick(const TraceTick& tick) {
        // The session is created on the first tick because it needs that tick's clock. An empty
        // session_ also tells Finish that no tick came.
        if (!session_) {
            data_.kind = ChartInputKind::Trace;
            data_.startClock = tick.clock;
            data_.subtitle = SettingsSubtitle(options_.settings);
            session_.emplace(options_.settings, CodePage::Utf8, tick.clock);
        }
        t_ = unwrap_.Next(tick.clock);
        const MonitorState& state = session_->engine.state;
        // The latches are copied before Feed, while `state` is a reference and shows the values
        // after it. A warning is found by comparing the two, so the copy must stay ahead of Feed.
        const AlarmLatches before = state.AlarmFlags;
        session_->Feed(tick);
        chart_.Level(t_, tick.percent);
        chart_.Source(t_, state.LastACLine == 1, session_->report.path == TickPath::Source);
        // The estimate is sampled only on ticks where the replayed code updated the icon; on the
        // others the series keeps its last sample.
        if (session_->report.changeIconCalled) chart_.Estimate(t_, state.Remaining, state.LastACLine == 1);
        chart_.Warning(t_, WarningGiven(before, state.AlarmFlags));
    }
    // Takes the lines that ReadChart's quick path for plain ticks did not. ParseTraceLine writes
    // the message of a bad line, and only the line number is added here.
    bool Line(std::string_view line, std::size_t n, ChartError& error) {
        TraceTick tick{};
        switch (ParseTraceLine(line, tick, error.message)) {
            case TraceLine::Tick: Tick(tick); return true;
            case TraceLine::Skipped: return true;
            case TraceLine::Bad: error.line = n; return false;
        }
        return true;
    }
    bool Finish(ChartError& error) {
        if (!session_) {
            error = {0, "the trace holds no ticks"};
            return false;
        }
        chart_.Finish(t_);
        return true;
    }

private:
    const ChartReadOptions& options_;
    ChartData& data_;
    ChartBuilder chart_;
    std::optional<ReplaySession> session_;
    ClockUnwrapper unwrap_;
    double t_ = 0;
};

// --- kelvo-replay's output: one object a tick, one tick a second ---

// The keys of one record the chart needs, taken as the parser meets them
// (a month of output is millions of records: no document is built). A key
// given twice counts as its last value, as in a parsed document.
struct ReplayRecord {
    using Json = nlohmann::json;
    struct Number {
        const char* key;
        std::optional<std::int64_t> value;  // none unless a whole number
    };
    // ReplayChart::Line reads these by index, so the order here and there must stay the same.
    std::array<Number, 4> numbers{{{"tick", {}}, {"acline", {}}, {"percent", {}}, {"remaining", {}}}};
    std::optional<std::string> path;  // none unless a string
    std::optional<bool> tip;          // whether it is null; none when missing
    // The flags: an array of five, whose first three (the warnings'
    // latches) are true or false.
    bool flagsArray = false;
    // Counts elements past the third too, so that an array of the wrong length can be told from
    // one of five.
    std::size_t flagCount = 0;
    std::array<bool, 3> flagIsBool{};
    std::array<bool, 3> flags{};
    bool isObject = false;

    enum class Kind { Null, Bool, Whole, String, Other };

    bool null() { return Value(Kind::Null); }
    bool boolean(bool v) { return Value(Kind::Bool, v); }
    bool number_integer(Json::number_integer_t v) { return Value(Kind::Whole, false, v); }
    bool number_unsigned(Json::number_unsigned_t v) { return Value(Kind::Whole, false, static_cast<std::int64_t>(v)); }
    // A number written with a fraction or exponent is not whole, even when its value is:
    // "percent": 50.0 is refused later as missing.
    bool number_float(Json::number_float_t, const Json::string_t&) { return Value(Kind::Other); }
    bool string(Json::string_t& v) { return Value(Kind::String, false, 0, &v); }
    bool binary(Json::binary_t&) { return Value(Kind::Other); }
    bool start_object(std::size_t) {
        // The outermost object is the record itself. One nested in it is only a value of the wrong
        // type for its key.
        if (depth_ == 0)
            isObject = true;
        else
            Value(Kind::Other);
        ++depth_;
        return true;
    }
    bool end_object() {
        --depth_;
        return true;
    }
    bool key(Json::string_t& k) {
        // Keys inside nested objects are ignored, so {"x": {"tick": 5}} does not supply a tick,
        // and key_ still names the outer key when the nested object ends.
        if (depth_ == 1) key_ = k;
        return true;
    }
    bool start_array(std::size_t) {
        // The counters start afresh here, so a second "flags" array replaces the first instead of
        // adding to it. An array nested inside the flags takes the other branch and counts as one
        // element that is not a boolean.
        if (depth_ == 1 && key_ == "flags") {
            flagsArray = true;
            flagCount = 0;
            flagIsBool = {};
            inFlags_ = true;
        } else if (depth_ > 0) {
            Value(Kind::Other);
        }
        ++depth_;
        return true;
    }
    bool end_array() {
        if (--depth_ == 1) inFlags_ = false;
        return true;
    }
    // Returning false makes sax_parse report failure without throwing; ReplayChart::Line then
    // words the error.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // Files one value by where it stands: an element of the flags at depth 2, a member of the
    // record at depth 1, anything deeper ignored. It returns true even for a wrong type, so
    // parsing goes on and the caller can name the key at fault.
    bool Value(Kind kind, bool flag = false, std::int64_t whole = 0, const std::string* text = nullptr) {
        if (depth_ == 2 && inFlags_) {
            if (flagCount < flags.size()) {
                flagIsBool[flagCount] = kind == Kind::Bool;
                flags[flagCount] = flag;
            }
            ++flagCount;
        } else if (depth_ == 1) {
            // A value of the wrong type clears an earlier good one, which keeps the rule that the
            // last value counts: "tick": 3 followed by "tick": "x" leaves no tick.
            for (Number& number : numbers)
                if (key_ == number.key) number.value = kind == Kind::Whole ? std::optional(whole) : std::nullopt;
            if (key_ == "path") path = kind == Kind::String ? std::optional(*text) : std::nullopt;
            if (key_ == "tip") tip = kind == Kind::Null;
            // A "flags" array does not come through here, so this is a scalar or an object, and it
            // cancels an array given before it.
            if (key_ == "flags") flagsArray = false;
        }
        return true;
    }

    int depth_ = 0;
    bool inFlags_ = false;
    std::string key_;
};

class ReplayChart {
public:
    ReplayChart(const ChartReadOptions& options, ChartData& data) : options_(options), data_(data), chart_(data) {
        data_.kind = ChartInputKind::Replay;
    }

    bool Line(std::string_view line, std::size_t n, ChartError& error) {
        line = WithoutCR(line);
        if (IsBlank(line)) return true;
        // A new record for each line, so that a missing key is noticed and not filled from the
        // line before.
        ReplayRecord record;
        if (!nlohmann::json::sax_parse(line, &record) || !record.isObject) {
            error = {n, "not a JSON object"};
            return false;
        }
        for (const ReplayRecord::Number& number : record.numbers)
            if (!number.value) {
                error = {n, std::string("no whole number \"") + number.key + "\""};
                return false;
            }
        const std::int64_t tick = *record.numbers[0].value, acline = *record.numbers[1].value,
                           percent = *record.numbers[2].value, remaining = *record.numbers[3].value;
        if (!record.path || !record.tip || !record.flagsArray || record.flagCount != 5 ||
            !std::all_of(record.flagIsBool.begin(), record.flagIsBool.end(), [](bool b) { return b; })) {
            error = {n, "not a kelvo-replay record (path, tip and flags expected)"};
            return false;
        }
        const std::optional<std::string>& path = record.path;
        const auto& flags = record.flags;
        const bool tipNull = *record.tip;
        // The start record has to pass the checks above like any other, but it adds no sample and
        // its flags are not taken over.
        if (path == "start") return true;
        // Ticks count from 1 and the time line from 0. Gaps are accepted, repeats and steps back
        // are not: after tick 5 (t = 4), tick 9 gives t = 8, while another tick 5 fails on 4 <= 4.
        if (tick < 1 || (any_ && static_cast<double>(tick - 1) <= t_)) {
            error = {n, "tick " + std::to_string(tick) + " does not follow the tick before it"};
            return false;
        }
        t_ = static_cast<double>(tick - 1);
        ++records_;
        AlarmLatches now = latches_;
        now.Warned5 = flags[0] ? kTrue : kFalse;
        now.Warned15 = flags[1] ? kTrue : kFalse;
        now.Warned30 = flags[2] ? kTrue : kFalse;
        chart_.Level(t_, static_cast<int>(percent));
        chart_.Source(t_, acline == 1, path == "source");
        if (!tipNull) chart_.Estimate(t_, static_cast<double>(remaining), acline == 1);
        // Must run before latches_ is replaced: the warning is the difference between the previous
        // record's flags and this one's.
        chart_.Warning(t_, WarningGiven(latches_, now));
        latches_ = now;
        any_ = true;
        return true;
    }
    bool Finish(ChartError& error) {
        if (!any_) {
            error = {0, "no tick records"};
            return false;
        }
        chart_.Finish(t_);
        // The output does not carry the settings it was made with: they are
        // named only when the command line gives them.
        data_.subtitle = "kelvo-replay: " + std::to_string(records_) + " ticks, " + SpanText(t_ + 1);
        if (options_.settingsGiven) data_.subtitle += " / " + SettingsSubtitle(options_.settings);
        return true;
    }

private:
    const ChartReadOptions& options_;
    ChartData& data_;
    ChartBuilder chart_;
    AlarmLatches latches_;
    double t_ = 0;
    std::size_t records_ = 0;
    bool any_ = false;
};

// --- the measurement log ---

bool ParseWhole(std::string_view field, std::int64_t& out) {
    // Twelve characters cannot overflow 64 bits. The end check below refuses trailing text such as
    // "12x"; a minus sign is accepted here and left to the caller's range check.
    if (field.empty() || field.size() > 12) return false;
    const auto r = std::from_chars(field.data(), field.data() + field.size(), out);
    return r.ec == std::errc() && r.ptr == field.data() + field.size();
}

// The fields are views into `line` and last no longer than it does. Empty fields are kept, so
// "a,,b" gives three and an empty line gives one. Quotes have no special meaning, which suits data
// lines only.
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

// One data line of the log: seconds since the source last changed, the level, and the seconds that
// one percent takes.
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
    if (f[0] != "\"AC\"" && f[0] != "\"DC\"") {
        message = "the power source is not \"AC\" or \"DC\"";
        return false;
    }
    out.ac = f[0] == "\"AC\"";
    static const char* const names[3] = {"elapsed seconds", "percent", "rate"};
    // names, limits and values run in parallel, entry i belonging to field i + 1. Percent may be
    // up to 255; LogEstimate gives no estimate for values above 100. On failure the fields already
    // read stay in `out`.
    static const std::int64_t limits[3] = {kSecondsPerDay, 255, 100000};
    std::int64_t* values[3] = {&out.elapsed, &out.percent, &out.rate};
    for (int i = 0; i < 3; ++i) {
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
    SettingValues read = settings;
    // Walks kLogSettings backwards and cuts one field off the right end each time. In
    // "a,b",60,5,10 it takes 10 as Reserve, 5 as Count and 60 as Step, which leaves the memo "a,b"
    // whole.
    for (std::size_t i = std::size(kLogSettings); i-- > 0;) {
        const std::size_t comma = rest.rfind(',');
        if (comma == std::string_view::npos) return false;
        const std::optional<std::int16_t> v = ParseSetting(kSettings[kLogSettings[i]], rest.substr(comma + 1));
        if (!v) return false;
        read[kLogSettings[i]] = *v;
        rest = rest.substr(0, comma);
    }
    // The length check keeps a single quote character from serving as both the opening and the
    // closing one.
    if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return false;
    rest = rest.substr(1, rest.size() - 2);
    memo.clear();
    for (std::size_t i = 0; i < rest.size(); ++i) {
        memo += rest[i];
        // The quote is already copied, so skipping its twin turns "" into one quote.
        if (rest[i] == '"' && i + 1 < rest.size() && rest[i + 1] == '"') ++i;
    }
    settings = read;
    return true;
}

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
    // Without a rate there is nothing to multiply. Otherwise the rate times the percent still to
    // go: at 120 seconds a percent, 80% and a Reserve of 5, battery gives 75 * 120 = 9000 seconds
    // and charging 20 * 120 = 2400. A level below the reserve comes out negative and is clamped to
    // 0.
    if (l.rate <= 0 || l.percent > 100) return 0;
    const double left = static_cast<double>(l.ac ? 100 - l.percent : l.percent - reserve);
    // A hand-edited reserve far below zero must not overflow the 32-bit
    // estimate.
    const double most = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    return std::clamp(std::nearbyint(static_cast<double>(l.rate) * left), 0.0, most);
}

// The log holds no warnings, so they are worked out again: the estimate of a line is put into an
// engine, counted down to the next line and checked on the way.
class LogChart {
public:
    LogChart(const ChartReadOptions& options, ChartData& data)
        : options_(options), data_(data), chart_(data), engine_(platform_) {
        data_.kind = ChartInputKind::Log;
        for (const kelvo::Warning& w : kWarnings)
            highestRearm_ = std::max(highestRearm_, w.rearmAt);
    }

    bool Line(std::string_view line, std::size_t n, ChartError& error) {
        line = WithoutCR(line);
        // The head is decided on the first two lines.
        if (n == 1) {
            // Copied, because it can only be judged together with the second line; see Head.
            first_ = line;
            return true;
        }
        if (n == 2) return Head(line, error);
        return Data(line, n, error);
    }
    bool Finish(ChartError& error) {
        if (!headDone_ && !Head(std::nullopt, error)) return false;
        if (!any_) {
            error = {0, "the log holds no data lines"};
            return false;
        }
        chart_.Finish(t_);
        return true;
    }

private:
    bool Head(std::optional<std::string_view> second, ChartError& error) {
        headDone_ = true;
        std::string memo, message;
        const bool settingsLine = ParseSettingsLine(first_, memo, settings_);
        const std::optional<CodePage> found = second ? LogHeadingCodePage(*second) : std::nullopt;
        LogLine data1;
        // A data line such as "AC",10,50,60 can also read as a memo with three settings, so the
        // settings line counts only when the heading follows it. For the same reason the data line
        // is tried before the errors below.
        if (settingsLine && found) {
            if (options_.codePage && *options_.codePage != *found) {
                error = {2, std::string("not the heading line of a log in ") + CodePageName(*options_.codePage)};
                return false;
            }
            // With an empty memo the title stays the input's name, which ReadChart set.
            if (!memo.empty()) data_.title = FromAnsi(memo, *found);
            data_.subtitle = SettingsSubtitle(settings_);
            return true;
        }
        if (ParseDataLine(first_, data1, message)) {
            // A log whose file was deleted while logging went on: data
            // lines only, the settings unknown.
            settings_ = options_.settings;
            const std::string first = std::move(first_);
            return Data(first, 1, error) && (!second || Data(*second, 2, error));
        }
        if (settingsLine) {
            error = {2, "not the heading line of a log in cp932 or utf-8"};
            return false;
        }
        error = {1, "not the settings line of a log (\"memo\",step,count,reserve)"};
        return false;
    }

    // The tick counts down and checks once a second between lines. Above
    // the highest re-arm level every check does the same (it clears the
    // latches), so a long count-down is checked once there and then
    // skipped to that level.
    void CountDownTo(double until) {
        // Starts one second after t_ and includes `until`. It does nothing after an AC line, as a
        // charging estimate does not count down, and it stops when the estimate reaches 0.
        MonitorState& state = engine_.state;
        for (double s = t_ + 1; s <= until && state.Remaining > 0 && !previousAC_; s += 1) {
            const AlarmLatches before = state.AlarmFlags;
            --state.Remaining;
            CheckWarnings(engine_);
            chart_.Warning(s, WarningGiven(before, state.AlarmFlags));
            // The skip stops one second above the highest re-arm level, so the next round checks
            // exactly at that level. Were that level 2000 and 5000 seconds left, it would skip at
            // most 2999, to 2001. Flooring keeps s from passing `until`; at or below the level the
            // skip is not positive and the loop goes second by second.
            const double skip =
                std::min(std::floor(until - s), static_cast<double>(state.Remaining - highestRearm_ - 1));
            if (skip > 0) {
                state.Remaining -= static_cast<std::int32_t>(skip);
                s += skip;
            }
        }
    }

    bool Data(std::string_view line, std::size_t n, ChartError& error) {
        if (IsBlank(line)) return true;
        LogLine l;
        std::string message;
        if (!ParseDataLine(line, l, message)) {
            error = {n, message};
            return false;
        }
        MonitorState& state = engine_.state;
        // The elapsed column restarts at 0 or 1 when the source changes; the
        // time from the last line before the change to the change itself is
        // not in the log, so the new spell starts at that line.
        const bool changed = any_ && (l.ac != previousAC_ || (l.elapsed < previousElapsed_ && l.elapsed <= 1));
        double next;
        if (!any_) {
            // Puts the first line at 0 whatever its elapsed value: a log starting at 300 has the
            // base -300, so a line at 360 lands at 60.
            segmentBase_ = -static_cast<double>(l.elapsed);
            next = 0;
        } else if (changed) {
            segmentBase_ = t_;
            wraps_ = 0;
            next = t_ + static_cast<double>(l.elapsed);
        } else {
            // Elapsed 86300 followed by 100 in the same spell adds a day, so the second line lands
            // 200 seconds after the first and not before it.
            if (l.elapsed < previousElapsed_) wraps_ += kSecondsPerDay;
            next = segmentBase_ + wraps_ + static_cast<double>(l.elapsed);
        }
        // The count-down needs the previous line's time, source and estimate, so it runs before
        // any of them is replaced below.
        if (any_) CountDownTo(next);
        t_ = next;
        const double estimate = LogEstimate(l, settings_[SettingIndex("Reserve")]);
        chart_.Level(t_, static_cast<int>(l.percent));
        chart_.Source(t_, l.ac, changed);
        chart_.Estimate(t_, estimate, l.ac);
        // Fits because LogEstimate clamps to the 32-bit range. The next CountDownTo starts from
        // this value.
        state.Remaining = static_cast<std::int32_t>(estimate);
        // No check is made on AC or on the line that reports a change, so the latches stay as they
        // were there.
        if (!l.ac && !changed) {
            const AlarmLatches before = state.AlarmFlags;
            CheckWarnings(engine_);
            chart_.Warning(t_, WarningGiven(before, state.AlarmFlags));
        }
        previousAC_ = l.ac;
        previousElapsed_ = l.elapsed;
        any_ = true;
        return true;
    }

    const ChartReadOptions& options_;
    ChartData& data_;
    ChartBuilder chart_;
    // The engine's own warning checks, run on the estimate the log shows.
    RecordingPlatform platform_;
    // Constructed with a reference to platform_, so it must be declared after it.
    Engine engine_;
    SettingValues settings_ = AbsentSettingValues();
    std::string first_;
    bool headDone_ = false;
    // segmentBase_ is where elapsed 0 of the current spell lies on the time line, wraps_ the days
    // since passed in that spell, in seconds, and t_ the time of the last line.
    double segmentBase_ = 0, wraps_ = 0, t_ = 0;
    std::int64_t previousElapsed_ = 0;
    bool previousAC_ = false, any_ = false;
    std::int32_t highestRearm_ = 0;
};

}  // namespace

// Reads a time with an optional day after a plus sign: "1:30+2" gives day 2 and 5400 seconds. The
// whole text must match, otherwise there is no result.
std::optional<ChartMoment> ParseChartMoment(std::string_view text) {
    ChartMoment moment;
    if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
        const std::string_view days = text.substr(plus + 1);
        const auto r = std::from_chars(days.data(), days.data() + days.size(), moment.day);
        if (days.empty() || r.ec != std::errc() || r.ptr != days.data() + days.size() || moment.day < 0 ||
            moment.day > 100000)
            return std::nullopt;
        text = text.substr(0, plus);
    }
    // H:MM or H:MM:SS, the minutes and seconds in two digits.
    long parts[3] = {0, 0, 0};
    std::size_t count = 0;
    for (std::size_t pos = 0; count < 3;) {
        const std::size_t colon = text.find(':', pos);
        const std::string_view part = text.substr(pos, colon == std::string_view::npos ? text.npos : colon - pos);
        const auto r = std::from_chars(part.data(), part.data() + part.size(), parts[count]);
        if (part.empty() || r.ec != std::errc() || r.ptr != part.data() + part.size() || parts[count] < 0)
            return std::nullopt;
        // Hours may have any number of digits and go past 23, so that elapsed times such as
        // "30:00" can be given.
        if (count > 0 && (part.size() != 2 || parts[count] > 59)) return std::nullopt;
        ++count;
        if (colon == std::string_view::npos) break;
        pos = colon + 1;
        // A colon after the third part means a fourth one, which is refused.
        if (count == 3) return std::nullopt;
    }
    // A lone number is not a time. The limit on hours keeps the product below within a 32-bit
    // long.
    if (count < 2 || parts[0] > 100000) return std::nullopt;
    moment.seconds = static_cast<double>(parts[0] * 3600 + parts[1] * 60 + parts[2]);
    return moment;
}

double MomentOnTimeLine(const ChartData& data, const ChartMoment& moment) {
    // With a start clock of 10:00, 9:00 on day 1 is 86400 + 32400 - 36000 = 82800 seconds in. Only
    // a trace sets a start clock here; for the other kinds the moment counts from the start of the
    // record. A moment before the start comes out negative.
    return static_cast<double>(moment.day) * kSecondsPerDay + moment.seconds - data.startClock.value_or(0);
}

std::optional<CodePage> LogHeadingCodePage(std::string_view line) {
    // The heading must match byte for byte. UTF-8 is tried first and would win if both encodings
    // gave the same line.
    for (CodePage cp : {CodePage::Utf8, CodePage::Cp932})
        if (line == HeadingLine(cp)) return cp;
    return std::nullopt;
}

namespace {

// What a line that is neither blank nor a comment starts: a log, replay
// output or a trace; nothing for the others.
std::optional<ChartInputKind> KindOfLine(std::string_view line) {
    line = WithoutCR(line);
    const std::size_t first = line.find_first_not_of(kBlanks);
    if (first == std::string_view::npos || line[first] == '#') return std::nullopt;
    if (line[first] == '{') return ChartInputKind::Replay;
    if (line[first] == '"') return ChartInputKind::Log;
    return ChartInputKind::Trace;
}

}  // namespace

ChartInputKind DetectChartInput(std::string_view text) {
    LineReader lines;
    lines.OpenText(text, "");
    for (std::string_view line;;) {
        switch (lines.Next(line)) {
            case LineReader::Result::Line: break;
            case LineReader::Result::LongComment: continue;
            // An input that ends, fails or has an overlong line before its kind is known counts as
            // a trace, which is also how ReadChart treats one without content.
            default: return ChartInputKind::Trace;
        }
        if (const std::optional<ChartInputKind> kind = KindOfLine(line)) return *kind;
    }
}

// `data` is reset first and filled as lines are read, so after a failure it may hold part of a
// chart and should not be drawn.
bool ReadChart(LineReader& lines, const ChartReadOptions& options, ChartData& data, ChartError& error) {
    data = ChartData{};
    data.title = lines.Name();
    // The kind is told by the first line that is not blank or a comment;
    // only a trace may have those before it.
    std::optional<ChartInputKind> kind;
    std::size_t firstComment = 0;
    bool longComment = false;
    // At most one of these is set, the one that `kind` names.
    std::optional<TraceChart> trace;
    std::optional<ReplayChart> replay;
    std::optional<LogChart> log;
    for (std::string_view line;;) {
        if (trace) {
            TraceTick tick{};
            // Plain tick lines are parsed straight from the reader's buffer. A result of 0 means
            // that the line is not plain or not taken here, and it goes the ordinary way through
            // Next.
            if (const std::size_t taken = ParsePlainTickLine(lines.Buffered(), tick)) {
                lines.Consume(taken);
                trace->Tick(tick);
                continue;
            }
        }
        const LineReader::Result r = lines.Next(line);
        const std::size_t n = lines.LineNumber();
        if (r == LineReader::Result::End) break;
        if (r == LineReader::Result::ReadError) {
            error = {0, std::strerror(lines.ReadErrno())};
            return false;
        }
        // An overlong comment is tolerated while the kind is open and in a trace; in a log or
        // replay output it is an error like any other overlong line.
        if (r == LineReader::Result::TooLong ||
            (r == LineReader::Result::LongComment && kind && *kind != ChartInputKind::Trace)) {
            error = {n, "line longer than " + std::to_string(LineReader::kMaxLineBytes) + " bytes"};
            return false;
        }
        if (r == LineReader::Result::LongComment) {
            if (!kind && firstComment == 0) {
                firstComment = n;
                longComment = true;
            }
            continue;
        }
        if (!kind) {
            kind = KindOfLine(line);
            if (!kind) {
                // Only comments are remembered, not blank lines, since blank lines may come before
                // replay output.
                if (firstComment == 0 && !IsBlank(WithoutCR(line))) firstComment = n;
                continue;
            }
            switch (*kind) {
                case ChartInputKind::Trace: trace.emplace(options, data); break;
                case ChartInputKind::Replay:
                    replay.emplace(options, data);
                    // The comment could not be refused when it was read, as a trace might have
                    // followed. Now it is reported at its own line, with the message that fits its
                    // length.
                    if (firstComment > 0) {
                        error = {firstComment, longComment ? "line longer than " +
                                                                 std::to_string(LineReader::kMaxLineBytes) + " bytes"
                                                           : "not a JSON object"};
                        return false;
                    }
                    break;
                case ChartInputKind::Log:
                    log.emplace(options, data);
                    // The settings line must be the very first, so even a blank line before it is
                    // refused.
                    if (n > 1) {
                        error = {1, "not the settings line of a log (\"memo\",step,count,reserve)"};
                        return false;
                    }
                    break;
            }
        }
        const bool ok = trace    ? trace->Line(line, n, error)
                        : replay ? replay->Line(line, n, error)
                                 : log->Line(line, n, error);
        if (!ok) return false;
    }
    if (replay) return replay->Finish(error);
    if (log) return log->Finish(error);
    // Nothing but blank lines and comments was read; an empty trace reader supplies the error that
    // there are no ticks.
    if (!trace) trace.emplace(options, data);
    return trace->Finish(error);
}

bool ReadChartInput(std::string_view text, const std::string& name, const ChartReadOptions& options, ChartData& data,
                    ChartError& error) {
    LineReader lines;
    lines.OpenText(text, name);
    return ReadChart(lines, options, data, error);
}

}  // namespace kelvo
