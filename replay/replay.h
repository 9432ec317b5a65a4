// kelvo-replay: the monitor's own code run against a recorded power trace on
// the recording platform, one JSON line per tick.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "replay/trace.h"
#include "settings/settings_data.h"

namespace kelvo {

struct ReplayOptions {
    // Each setting as the settings store would have loaded it.
    SettingValues settings = AbsentSettingValues();
    std::optional<std::string> logFile;
    long logAfter = 1;
    std::optional<std::string> memo;
    std::optional<CodePage> codePage;
    std::string trace;  // path, or "-" for standard input
};

// What the command line asks for besides a replay.
struct ReplayRequests {
    bool help = false;
    bool version = false;
};

// Parses the command line. Returns an empty string on success, else the
// message for the usage error. --help and --version are noted in
// `requests` even when a later argument is refused.
std::string ParseReplayArguments(int argc, char** argv, ReplayOptions& options, ReplayRequests& requests);

// The option list shown with a usage error.
std::string ReplayUsage();
// What --help prints: the option list, --help and --version.
std::string ReplayHelp();

struct ReplayResult {
    bool outputFailed = false;
    int logError = 0;  // non-zero when the log could not be started
};

ReplayResult RunReplay(const ReplayOptions& options, const std::vector<TraceTick>& ticks, std::FILE* out);
// The same, the ticks handed over one at a time by `next` until it returns
// false; `firstClock` is the first tick's clock, when there is one.
ReplayResult RunReplay(const ReplayOptions& options, std::optional<float> firstClock,
                       const std::function<bool(TraceTick&)>& next, std::FILE* out);

}  // namespace kelvo
