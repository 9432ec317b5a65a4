// kelvo-replay: the monitor's own code run against a recorded power trace on
// the recording platform, one JSON line per tick.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "replay/trace.h"

namespace kelvo {

struct ReplayOptions {
    std::string step = "1";
    std::string count = "7";
    std::string reserve = "0";
    bool talk = false;
    bool window = false;
    std::optional<std::string> logFile;
    long logAfter = 1;
    std::optional<std::string> memo;
    std::optional<CodePage> codePage;
    std::string trace;  // path, or "-" for standard input
};

// Parses the command line. Returns an empty string on success, else the
// message for the usage error. `help` is set for --help.
std::string ParseReplayArguments(int argc, char** argv, ReplayOptions& options, bool& help);

const char* ReplayUsage();

struct ReplayResult {
    bool outputFailed = false;
    int logError = 0;  // non-zero when the log could not be started
};

ReplayResult RunReplay(const ReplayOptions& options, const std::vector<TraceTick>& ticks, std::FILE* out);

}  // namespace kelvo
