// kelvo-replay: see README.md and the replay interface notes for the format.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/os_files.h"
#include "replay/replay.h"
#include "replay/trace_reader.h"

#ifndef KELVO_VERSION
#error "the build names the version (KELVO_VERSION) and the legal notice (KELVO_LEGAL_COPYRIGHT)"
#endif

namespace {

constexpr int kExitRefused = 2;

// The whole trace is checked before the first tick is answered. A file is
// read twice, a line at a time both times, so that memory stays flat
// whatever its length; a pipe or a device is read once, keeping only the
// ticks. `message` is set when the trace is refused (nothing has been
// written then, unless the file changed between the two readings).
kelvo::ReplayResult Replay(const kelvo::ReplayOptions& options, kelvo::TraceReader& reader, std::string& message) {
    using Result = kelvo::TraceReader::Result;
    kelvo::TraceTick tick{};
    if (!reader.CanRewind()) {
        std::vector<kelvo::TraceTick> ticks;
        for (Result r; (r = reader.Next(tick, message)) != Result::End;) {
            if (r == Result::Bad) return {};
            ticks.push_back(tick);
        }
        return kelvo::RunReplay(options, ticks, stdout);
    }
    std::optional<float> firstClock;
    long count = 0;
    for (Result r; (r = reader.Next(tick, message)) != Result::End; ++count) {
        if (r == Result::Bad) return {};
        if (!firstClock) firstClock = tick.clock;
    }
    if (!reader.Rewind()) {
        message = "cannot read " + options.trace + " again: " + std::strerror(errno);
        return {};
    }
    // Exactly the ticks checked: lines added since are not replayed.
    long fed = 0;
    return kelvo::RunReplay(
        options, firstClock,
        [&](kelvo::TraceTick& t) {
            if (fed == count || !message.empty()) return false;
            if (reader.Next(t, message) != Result::Tick) {
                if (message.empty()) message = options.trace + " got shorter while it was read";
                return false;
            }
            ++fed;
            return true;
        },
        stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // The output is JSON Lines with LF ends on every system.
    kelvo::os::UseBinaryStdio();
    kelvo::os::Arguments arguments(argc, argv);
    argc = arguments.Count();
    argv = arguments.Values();
    kelvo::ReplayOptions options;
    kelvo::ReplayRequests requests;
    const std::string usageError = kelvo::ParseReplayArguments(argc, argv, options, requests);
    if (requests.help) {
        std::fputs(kelvo::ReplayHelp().c_str(), stdout);
        return 0;
    }
    if (requests.version && usageError.empty()) {
        std::fputs("kelvo-replay " KELVO_VERSION "\n" KELVO_LEGAL_COPYRIGHT "\n", stdout);
        return 0;
    }
    if (!usageError.empty()) {
        std::fprintf(stderr, "kelvo-replay: %s\n%s", usageError.c_str(), kelvo::ReplayUsage().c_str());
        return kExitRefused;
    }

    kelvo::TraceReader reader;
    std::string message;
    if (!reader.Open(options.trace, message)) {
        std::fprintf(stderr, "kelvo-replay: %s\n", message.c_str());
        return kExitRefused;
    }
    // StartLog deletes the file first: a log onto the trace would take the
    // trace away while it is being read.
    if (options.logFile && reader.Reads(*options.logFile)) {
        std::fprintf(stderr, "kelvo-replay: --log %s is the trace itself\n", options.logFile->c_str());
        return kExitRefused;
    }
    const kelvo::ReplayResult result = Replay(options, reader, message);
    if (!message.empty()) {
        std::fprintf(stderr, "kelvo-replay: %s\n", message.c_str());
        return kExitRefused;
    }
    if (result.outputFailed) {
        std::fprintf(stderr, "kelvo-replay: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    if (result.logError != 0) {
        std::fprintf(stderr, "kelvo-replay: the log file %s cannot be opened (error %d)\n", options.logFile->c_str(),
                     result.logError);
        return 1;
    }
    return 0;
}
