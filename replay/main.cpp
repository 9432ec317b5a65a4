// kelvo-replay: see README.md and the replay interface notes for the format.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os_files.h"
#include "replay/replay.h"
#include "replay/trace_file.h"

#ifndef KELVO_VERSION
#error "the build names the version (KELVO_VERSION) and the legal notice (KELVO_LEGAL_COPYRIGHT)"
#endif

namespace {

constexpr int kExitRefused = 2;

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // The output is JSON Lines with LF ends on every system.
    kelvo::os::UseBinaryStdio();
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

    std::vector<kelvo::TraceTick> ticks;
    std::string message;
    if (!kelvo::LoadTrace(options.trace, ticks, message)) {
        std::fprintf(stderr, "kelvo-replay: %s\n", message.c_str());
        return kExitRefused;
    }

    const kelvo::ReplayResult result = kelvo::RunReplay(options, ticks, stdout);
    if (result.outputFailed) {
        std::fprintf(stderr, "kelvo-replay: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    if (result.logError != 0) {
        std::fprintf(stderr, "kelvo-replay: the log file %s cannot be opened (error %d)\n",
                     options.logFile->c_str(), result.logError);
        return 1;
    }
    return 0;
}
