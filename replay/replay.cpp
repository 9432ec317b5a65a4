/*
 * Turns a command line into replay options and then drives the monitor through the ticks,
 * describing its state after each step. ParseReplayArguments builds one getopt_long table from the
 * settings and the other options; the code of an option decides which group handles it. Both forms
 * of RunReplay end in the callback form, which owns a ReplaySession for the length of the run.
 * Feed replaces the platform's records, so WriteRecord has to run after one Feed and before the
 * next. A log starts only after the record of its tick has been written.
 */
#include "replay/replay.h"

#include <getopt.h>

#include <charconv>
#include <cstring>
#include <string_view>

#include "core/monitor.h"
#include "log/log_file.h"
#include "platform/pictures.h"
#include "platform/recording/recording_platform.h"
#include "replay/json_writer.h"
#include "replay/session.h"
#include "replay/setting_options.h"
#include "settings/settings.h"
#include "warn/warning_table.h"

namespace kelvo {

namespace {

// The result goes into the JSON through Raw between hand-written quotes, so the names must need no
// escaping.
const char* NotifyOpName(std::uint32_t message) {
    switch (message) {
        case NIM_ADD: return "add";
        case NIM_MODIFY: return "modify";
        case NIM_DELETE: return "delete";
    }
    return "unknown";
}

// Continues the object WriteRecord has opened, hence the leading comma. A step that did nothing
// still gets its three arrays, written as [], so the keys are the same on every line.
void WriteRecords(JsonOut& json, RecordingPlatform& platform) {
    json.Raw(",\"notify\":[");
    bool first = true;
    for (const RecordedNotify& call : platform.notifies) {
        if (!first) json.Raw(',');
        first = false;
        json.Raw("{\"op\":\"");
        json.Raw(NotifyOpName(call.message));
        json.Raw("\",\"id\":");
        json.Int(call.data.uID);
        json.Raw(",\"icon\":");
        json.String(PictureName(call.data.hIcon));
        json.Raw(",\"tip\":");
        // The tip and, further down, the sound names are bytes in the platform's ANSI code page,
        // so they are converted before they become JSON strings.
        json.String(FromAnsi(TipBytes(call.data), platform.ansiCodePage));
        json.Raw('}');
    }
    json.Raw("],\"sounds\":[");
    first = true;
    for (const std::string& sound : platform.sounds) {
        if (!first) json.Raw(',');
        first = false;
        json.String(FromAnsi(sound, platform.ansiCodePage));
    }
    json.Raw("],\"windows\":[");
    first = true;
    for (FormId form : platform.formsLoaded) {
        if (!first) json.Raw(',');
        first = false;
        json.String(FormName(form));
    }
    json.Raw(']');
}

// Writes one complete line from the state as the step left it. `report` is null for the start
// line, which comes before any tick. `path` is written raw between quotes and must need no
// escaping.
void WriteRecord(JsonOut& json, long tick, const char* path, const Engine& engine, const TickReport* report,
                 RecordingPlatform& platform) {
    const MonitorState& s = engine.state;
    json.Raw("{\"tick\":");
    json.Int(tick);
    json.Raw(",\"path\":\"");
    json.Raw(path);
    json.Raw("\",\"acline\":");
    json.Int(s.LastACLine);
    json.Raw(",\"percent\":");
    json.Int(s.Percent[0]);
    json.Raw(",\"points\":");
    json.Int(s.Points);
    json.Raw(",\"remaining\":");
    json.Int(s.Remaining);
    json.Raw(",\"rate0\":");
    json.Float9g(s.Rate[0]);
    // Minutes and tip belong to the tick only when it reached the icon change. Otherwise both keys
    // are written as null, so a reader can tell "not computed" from a value such as 0.
    if (report != nullptr && report->changeIconCalled) {
        json.Raw(",\"minutes\":");
        json.Int(report->minutes);
        json.Raw(",\"tip\":");
        json.String(report->tip);
    } else {
        json.Raw(",\"minutes\":null,\"tip\":null");
    }
    WriteRecords(json, platform);
    // The latches as the tables hold them: the warnings' from the most
    // urgent, then the power sounds' from AC to battery.
    json.Raw(",\"flags\":[");
    // The array has no keys, so a latch is known by its position alone: reordering or extending
    // either table changes what a reader of the output sees. Any nonzero latch value is written as
    // true.
    bool first = true;
    const auto flag = [&](Bool16 AlarmLatches::*latch) {
        if (!first) json.Raw(',');
        first = false;
        json.Bool(s.AlarmFlags.*latch != 0);
    };
    // Reverse iterators: clang's libstdc++ ranges do not take the tables.
    for (auto w = kWarnings.rbegin(); w != kWarnings.rend(); ++w)
        flag(w->latch);
    for (auto p = kPowerSounds.rbegin(); p != kPowerSounds.rend(); ++p)
        flag(p->latch);
    json.Raw("]}");
    json.EndLine();
}

// What the start dialog's Start button does.
int StartLogging(Engine& engine, const ReplayOptions& options) {
    // The caller must have checked that logFile is set. The memo is stored before StartLog, and
    // without --memo the engine keeps the one it has. The first WriteLog happens only when
    // StartLog returned 0; any other value goes back to become logError.
    engine.state.LogFile = *options.logFile;
    if (options.memo) engine.state.LogMemo = *options.memo;
    const int r = StartLog(engine);
    if (r == 0) WriteLog(engine);
    return r;
}

}  // namespace

namespace {

// The options besides the settings (replay/setting_options.h); getopt_long
// codes above any character.
enum ReplayOption : int {
    // These codes run from 0x100 to 0x105 and must stay below kSettingOptionCode (0x200):
    // TakeOption and MissingValue treat a code they do not find here as a setting's.
    kOptLog = 0x100,
    kOptLogAfter,
    kOptMemo,
    kOptCodePage,
    kOptHelp,
    kOptVersion,
};

struct OptionText {
    ReplayOption code;
    const char* name;
    const char* value;    // what the usage line calls the value; nullptr: none
    const char* missing;  // the message when it has no value
    const char* help;
};

// Every row here takes a value: LongOptions registers them all with required_argument, and
// ReplayUsage appends `value` without testing it. Options without a value are added by hand in
// LongOptions.
constexpr OptionText kOtherOptions[] = {
    {kOptLog, "log", "FILE", "--log needs a file name", "start logging to FILE after tick --log-after"},
    {kOptLogAfter, "log-after", "N", "--log-after needs a value", "the tick after which logging starts (default 1)"},
    {kOptMemo, "memo", "TEXT", "--memo needs a text", "the memo of the log's first line"},
    {kOptCodePage, "codepage", "NAME", "--codepage needs a name",
     "code page of the log's text: cp932 or utf-8 (default: the system's)"},
};

// Pads the left part to 19 characters so the help texts line up: "--log-after N" has 13 and gets 6
// spaces. A left part of 19 or more gets none and would touch its help text.
void UsageLine(std::string& out, const std::string& left, const std::string& help) {
    out += "  ";
    out += left;
    if (left.size() < 19) out.append(19 - left.size(), ' ');
    out += help;
    out += '\n';
}

// The long option table for getopt_long: the settings, then the rest.
std::vector<option> LongOptions() {
    std::vector<option> table;
    for (std::size_t i = 0; i < kSettingCount; ++i)
        AddSettingOption(table, i);
    for (const OptionText& o : kOtherOptions)
        table.push_back({o.name, required_argument, nullptr, o.code});
    table.push_back({"help", no_argument, nullptr, kOptHelp});
    table.push_back({"version", no_argument, nullptr, kOptVersion});
    // getopt_long finds the end of the table by this all-zero row.
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
}

// The result points into `table` and lives no longer than it. The name test passes over the end
// row, whose code 0 would otherwise match an optopt of 0, the value left for an unknown long
// option.
const option* OptionByCode(const std::vector<option>& table, int code) {
    for (const option& o : table)
        if (o.name != nullptr && o.val == code) return &o;
    return nullptr;
}

// Only for a code from the table whose option needs a value. A code not in kOtherOptions must be a
// setting's, since the optional is dereferenced unchecked.
std::string MissingValue(int code) {
    for (const OptionText& o : kOtherOptions)
        if (o.code == code) return o.missing;
    return SettingOptionMissing(*SettingOfOption(code));
}

// The option name as written, without any "=value".
std::string WrittenName(const char* element) {
    std::string name(element);
    // Cuts at the first '=', so "--memo=a=b" gives "--memo".
    if (const std::size_t eq = name.find('='); eq != std::string::npos) name.resize(eq);
    return name;
}

// One option the table knows, with its value ("" when it takes none).
// Returns the message for a bad value, else "".
std::string TakeOption(int code, const std::string& written, const std::string& v, ReplayOptions& options,
                       ReplayRequests& requests) {
    switch (code) {
        case kOptHelp: requests.help = true; return {};
        case kOptVersion: requests.version = true; return {};
        case kOptLog:
            // A missing value never gets this far, but "--log=" arrives here with an empty one and
            // gets the same message.
            if (v.empty()) return "--log needs a file name";
            options.logFile = v;
            return {};
        case kOptLogAfter: {
            long n = -1;
            const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
            // The number must take up the whole text: "5x" stops early, "+5" and an overflowing
            // number fail in from_chars, and "-1" parses but is negative. 0 is accepted and means
            // logging starts before the first tick.
            if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size() || n < 0)
                return "--log-after " + v + " is not a whole number of ticks";
            options.logAfter = n;
            return {};
        }
        case kOptMemo: options.memo = v; return {};
        case kOptCodePage: {
            CodePage cp{};
            if (!ParseCodePageName(v, cp)) return "--codepage " + v + " is not cp932 or utf-8";
            options.codePage = cp;
            return {};
        }
    }
    // What is left must be a setting's code. The option is stored only when it yields a value, so
    // a refused text leaves the setting as it was, and the message is what tells the caller.
    const std::size_t i = *SettingOfOption(code);
    std::string message;
    const std::optional<std::int16_t> value = SettingOptionValue(i, written, v, message);
    if (value) options.settings[i] = *value;
    return message;
}

}  // namespace

std::string ReplayUsage() {
    std::string out = "usage: kelvo-replay [OPTIONS] TRACE\n";
    UsageLine(out, "TRACE", "trace file of clock,acline,percent lines, or - for standard input");
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        // The index into kSettings is also the one behind the option's code and its place in
        // options.settings, so the three stay in step.
        const Setting& s = kSettings[i];
        UsageLine(out, SettingOptionName(i),
                  s.kind == SettingKind::Number
                      ? std::string(s.key) + " setting (default " + std::to_string(s.absent) + ")"
                      : std::string(s.key) + " on");
    }
    for (const OptionText& o : kOtherOptions)
        UsageLine(out, "--" + std::string(o.name) + " " + o.value, o.help);
    return out;
}

std::string ReplayHelp() {
    std::string out = ReplayUsage();
    UsageLine(out, "--help", "show this help and exit");
    UsageLine(out, "--version", "show the version and exit");
    out +=
        "\nRuns the battery monitor's own code on a recorded power trace, with a virtual\n"
        "clock, and writes one JSON line per tick to standard output.\n";
    return out;
}

// Walks the arguments once, in order, and returns at the first error. `requests` is reset here but
// `options` is not: whatever the command line does not mention keeps the value the caller passed
// in.
std::string ParseReplayArguments(int argc, char** argv, ReplayOptions& options, ReplayRequests& requests) {
    requests = {};
    const std::vector<option> table = LongOptions();
    bool haveTrace = false;
    auto takeTrace = [&](const char* name) -> std::string {
        if (haveTrace) return "more than one trace given";
        options.trace = name;
        haveTrace = true;
        return {};
    };
    // "-": every argument in order, so the first bad one is the one named.
    // The messages are our own, and names must be written out in full.
    opterr = 0;
    // 0 makes getopt_long start afresh, so the function can be called more than once in a process.
    optind = 0;
    for (;;) {
        // Remembers which argument is about to be read, because getopt_long moves optind on and
        // the messages quote the option as typed. While optind is still 0 nothing has been read,
        // and the first argument is number 1. An option's value is skipped along with it, so in
        // "--memo -" the "-" is the memo and not a trace.
        const int element = optind == 0 ? 1 : optind;
        // "-" is standard input; not every getopt_long reads it as a plain argument.
        if (element < argc && std::string_view(argv[element]) == "-") {
            if (std::string error = takeTrace(argv[element]); !error.empty()) return error;
            optind = element + 1;
            continue;
        }
        int index = -1;
        // The leading "-" in the short option string makes a plain argument come back as code 1
        // with its text in optarg.
        const int code = getopt_long(argc, argv, "-", table.data(), &index);
        if (code == -1) break;
        if (code == 1) {
            if (std::string error = takeTrace(optarg); !error.empty()) return error;
            continue;
        }
        const std::string written = element < argc ? WrittenName(argv[element]) : std::string();
        if (code == '?') {
            const option* o = OptionByCode(table, optopt);
            // getopt_long also takes unambiguous abbreviations. Comparing the typed name with the
            // full one refuses "--hel", which would otherwise count as --help.
            if (o == nullptr || written != "--" + std::string(o->name)) return "unknown option " + written;
            if (o->val == kOptHelp) {  // a value after --help is not worth refusing help for
                requests.help = true;
                continue;
            }
            // Reached for a switch written with a value, such as "--version=2". Any other known
            // option that ends up here lacks the value it needs.
            if (o->has_arg == no_argument) return written + " takes no value";
            return MissingValue(o->val);
        }
        // The same full-name test for options getopt_long accepted: "--vers" matches the version
        // row but is reported as unknown.
        if (index < 0 || written != "--" + std::string(table[static_cast<std::size_t>(index)].name))
            return "unknown option " + written;
        if (std::string error = TakeOption(code, written, optarg != nullptr ? optarg : "", options, requests);
            !error.empty())
            return error;
    }
    // These arguments are taken as trace names even when they begin with a dash.
    for (; optind < argc; ++optind)  // after "--"
        if (std::string error = takeTrace(argv[optind]); !error.empty()) return error;
    if (!requests.help && !requests.version && !haveTrace) return "no trace given";
    return {};
}

// Adapts a list to the callback form. The callback refers to `ticks` and `i`, which both outlive
// the call. An empty list gives no first clock, and only the start line is written.
ReplayResult RunReplay(const ReplayOptions& options, const std::vector<TraceTick>& ticks, std::FILE* out) {
    std::optional<float> firstClock;
    if (!ticks.empty()) firstClock = ticks.front().clock;
    std::size_t i = 0;
    return RunReplay(
        options, firstClock,
        [&](TraceTick& tick) {
            if (i == ticks.size()) return false;
            tick = ticks[i++];
            return true;
        },
        out);
}

ReplayResult RunReplay(const ReplayOptions& options, std::optional<float> firstClock,
                       const std::function<bool(TraceTick&)>& next, std::FILE* out) {
    ReplayResult result;
    ReplaySession session(options.settings, options.codePage.value_or(LocaleCodePage()), firstClock);
    Engine& engine = session.engine;
    RecordingPlatform& platform = session.platform;

    JsonOut json(out);
    WriteRecord(json, 0, "start", engine, nullptr, platform);
    // With logAfter 0 the log starts between the start line and the first tick. With the default
    // of 1 it starts after tick 1's line. If the trace ends before tick logAfter, no log is
    // started and logError stays 0.
    if (options.logFile && options.logAfter == 0) result.logError = StartLogging(engine, options);

    for (TraceTick t; next(t);) {
        session.Feed(t);
        const long tickNumber = session.ticksFed;
        WriteRecord(json, tickNumber, TickPathName(session.report.path), engine, &session.report, platform);
        // A log that cannot be started does not end the replay: the code is kept and the remaining
        // ticks are still run and written.
        if (options.logFile && options.logAfter == tickNumber) result.logError = StartLogging(engine, options);
        // Once the output has failed no further ticks are asked for.
        if (json.Failed()) break;
    }
    // Flushing comes before the last look at Failed, so an error that shows only on the final
    // write is reported too.
    json.Flush();
    result.outputFailed = json.Failed();
    return result;
}

}  // namespace kelvo
