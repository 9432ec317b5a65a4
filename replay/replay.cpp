#include "replay/replay.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "core/monitor.h"
#include "log/log_file.h"
#include "platform/recording/recording_platform.h"
#include "replay/json_writer.h"
#include "replay/session.h"
#include "settings/settings.h"
#include "platform/pictures.h"

namespace kelvo {

namespace {

bool ParseInt16(std::string_view text, std::string& out) {
    if (!ParseSettingNumber(text) || text.empty() || text.front() == ' ' || text.back() == ' ') return false;
    out = std::string(text);
    return true;
}

const char* NotifyOpName(std::uint32_t message) {
    switch (message) {
        case NIM_ADD: return "add";
        case NIM_MODIFY: return "modify";
        case NIM_DELETE: return "delete";
    }
    return "unknown";
}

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
    if (report != nullptr && report->changeIconCalled) {
        json.Raw(",\"minutes\":");
        json.Int(report->minutes);
        json.Raw(",\"tip\":");
        json.String(report->tip);
    } else {
        json.Raw(",\"minutes\":null,\"tip\":null");
    }
    WriteRecords(json, platform);
    const AlarmLatches& f = s.AlarmFlags;
    json.Raw(",\"flags\":[");
    json.Bool(f.Warned5 != 0);
    json.Raw(',');
    json.Bool(f.Warned15 != 0);
    json.Raw(',');
    json.Bool(f.Warned30 != 0);
    json.Raw(',');
    json.Bool(f.PlayedAC != 0);
    json.Raw(',');
    json.Bool(f.PlayedBattery != 0);
    json.Raw("]}");
    json.EndLine();
}

// What the start dialog's Start button does.
int StartLogging(Engine& engine, const ReplayOptions& options) {
    engine.state.LogFile = *options.logFile;
    if (options.memo) engine.state.LogMemo = *options.memo;
    const int r = StartLog(engine);
    if (r == 0) WriteLog(engine);
    return r;
}

}  // namespace

const char* ReplayUsage() {
    return "usage: kelvo-replay [OPTIONS] TRACE\n"
           "  TRACE              trace file of clock,acline,percent lines, or - for standard input\n"
           "  --step N           Step setting (default 1)\n"
           "  --count N          Count setting (default 7)\n"
           "  --reserve N        Reserve setting (default 0)\n"
           "  --talk             Talk on\n"
           "  --window           Window on\n"
           "  --log FILE         start logging to FILE after tick --log-after\n"
           "  --log-after N      the tick after which logging starts (default 1)\n"
           "  --memo TEXT        the memo of the log's first line\n"
           "  --codepage NAME    code page of the log's text: cp932 or utf-8 (default: the system's)\n";
}

std::string ParseReplayArguments(int argc, char** argv, ReplayOptions& options, bool& help) {
    help = false;
    bool haveTrace = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (optionsEnded || arg == "-" || arg.size() < 2 || arg.substr(0, 2) != "--") {
            if (!optionsEnded && arg.size() >= 2 && arg[0] == '-' && arg != "-")
                return "unknown option " + std::string(arg);
            if (haveTrace) return "more than one trace given";
            options.trace = std::string(arg);
            haveTrace = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name(arg), value;
        bool inlineValue = false;
        if (const std::size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            inlineValue = true;
        }
        auto takeValue = [&](std::string& out) -> bool {
            if (inlineValue) {
                out = value;
                return true;
            }
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (name == "--help") {
            help = true;
        } else if (name == "--talk" || name == "--window") {
            if (inlineValue) return name + " takes no value";
            (name == "--talk" ? options.talk : options.window) = true;
        } else if (name == "--step" || name == "--count" || name == "--reserve") {
            if (!takeValue(v)) return name + " needs a value";
            std::string& field = name == "--step" ? options.step : name == "--count" ? options.count : options.reserve;
            if (!ParseInt16(v, field)) return name + " " + v + " is not a whole number in -32768..32767";
        } else if (name == "--log") {
            if (!takeValue(v)) return "--log needs a file name";
            if (v.empty()) return "--log needs a file name";
            options.logFile = v;
        } else if (name == "--log-after") {
            if (!takeValue(v)) return "--log-after needs a value";
            long n = -1;
            const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
            if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size() || n < 0)
                return "--log-after " + v + " is not a whole number of ticks";
            options.logAfter = n;
        } else if (name == "--memo") {
            if (!takeValue(v)) return "--memo needs a text";
            options.memo = v;
        } else if (name == "--codepage") {
            if (!takeValue(v)) return "--codepage needs a name";
            CodePage cp{};
            if (!ParseCodePageName(v, cp)) return "--codepage " + v + " is not cp932 or utf-8";
            options.codePage = cp;
        } else {
            return "unknown option " + name;
        }
    }
    if (!help && !haveTrace) return "no trace given";
    return {};
}

ReplayResult RunReplay(const ReplayOptions& options, const std::vector<TraceTick>& ticks, std::FILE* out) {
    ReplayResult result;
    const SessionSettings settings{options.step, options.count, options.reserve, options.talk, options.window};
    std::optional<float> firstClock;
    if (!ticks.empty()) firstClock = ticks.front().clock;
    ReplaySession session(settings, options.codePage.value_or(LocaleCodePage()), firstClock);
    Engine& engine = session.engine;
    RecordingPlatform& platform = session.platform;

    JsonOut json(out);
    WriteRecord(json, 0, "start", engine, nullptr, platform);
    if (options.logFile && options.logAfter == 0) result.logError = StartLogging(engine, options);

    for (const TraceTick& t : ticks) {
        session.Feed(t);
        const long tickNumber = session.ticksFed;
        WriteRecord(json, tickNumber, TickPathName(session.report.path), engine, &session.report, platform);
        if (options.logFile && options.logAfter == tickNumber) result.logError = StartLogging(engine, options);
        if (json.Failed()) break;
    }
    json.Flush();
    result.outputFailed = json.Failed();
    return result;
}

}  // namespace kelvo
