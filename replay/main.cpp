// kelvo-replay: see README.md and the replay interface notes for the format.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "replay/replay.h"

#ifndef KELVO_VERSION
#error "the build names the version (KELVO_VERSION) and the legal notice (KELVO_LEGAL_COPYRIGHT)"
#endif

namespace {

constexpr int kExitRefused = 2;

bool ReadAll(int fd, std::string& out) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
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

    std::string text;
    const bool fromStdin = options.trace == "-";
    const std::string shownName = fromStdin ? "-" : options.trace;
    int fd = fromStdin ? 0 : ::open(options.trace.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !ReadAll(fd, text)) {
        std::fprintf(stderr, "kelvo-replay: cannot read %s: %s\n", shownName.c_str(), std::strerror(errno));
        return kExitRefused;
    }
    if (!fromStdin) ::close(fd);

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
