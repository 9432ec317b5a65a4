// kelvo-replay: see README.md and the replay interface notes for the format.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os_files.h"
#include "replay/replay.h"

namespace {

constexpr int kExitRefused = 2;

bool ReadAll(int fd, std::string& out) {
    const std::int64_t size = kelvo::os::RegularFileSize(fd);
    if (size > 0) out.reserve(static_cast<std::size_t>(size));
    char buf[1 << 16];
    for (;;) {
        const long n = kelvo::os::ReadSome(fd, buf, sizeof buf);
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // The output is JSON Lines with LF ends on every system.
    kelvo::os::UseBinaryStdio();
    kelvo::ReplayOptions options;
    bool help = false;
    const std::string usageError = kelvo::ParseReplayArguments(argc, argv, options, help);
    if (help) {
        std::fputs(kelvo::ReplayUsage(), stdout);
        return 0;
    }
    if (!usageError.empty()) {
        std::fprintf(stderr, "kelvo-replay: %s\n%s", usageError.c_str(), kelvo::ReplayUsage());
        return kExitRefused;
    }

    std::string text;
    const bool fromStdin = options.trace == "-";
    const std::string shownName = fromStdin ? "-" : options.trace;
    int fd = fromStdin ? 0 : kelvo::os::OpenForRead(options.trace, true);
    if (fd < 0 || !ReadAll(fd, text)) {
        std::fprintf(stderr, "kelvo-replay: cannot read %s: %s\n", shownName.c_str(), std::strerror(errno));
        return kExitRefused;
    }
    if (!fromStdin) kelvo::os::CloseFile(fd);

    std::vector<kelvo::TraceTick> ticks;
    kelvo::TraceError error;
    if (!kelvo::ParseTrace(text, ticks, error)) {
        std::fprintf(stderr, "kelvo-replay: %s:%zu: %s\n", shownName.c_str(), error.line, error.message.c_str());
        return kExitRefused;
    }
    text = std::string();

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
