// kelvo-record: the power status once a second, as a kelvo-replay trace.
//
// The same reader and clock as the tray program: what it writes is what
// kelvo would have read on those ticks. Each line is written whole and at
// once, so an interrupted recording is a complete trace up to its last
// line.
#include <fcntl.h>
#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/linux/local_clock.h"
#include "platform/linux/sysfs_power.h"
#include "replay/trace.h"

namespace {

constexpr int kExitWriteFailed = 1;
constexpr int kExitRefused = 2;

constexpr const char* kUsage =
    "Usage: kelvo-record [OPTION]...\n"
    "Record the power status once a second as a kelvo-replay trace.\n"
    "\n"
    "Each reading is one line \"clock,acline,percent\" on standard output,\n"
    "written as soon as it is read: the clock in seconds since local\n"
    "midnight, the AC line status (0 battery, 1 AC power, 255 cannot tell)\n"
    "and the battery level (0..100, 255 cannot tell), read as the tray\n"
    "program kelvo reads them. Recording goes on until interrupted\n"
    "(Ctrl+C, SIGTERM, SIGHUP); the trace is complete up to its last line.\n"
    "\n"
    "Options:\n"
    "  --once          print one reading and exit\n"
    "  --seconds N     stop after N readings (N >= 1)\n"
    "  --sysfs DIR     read DIR in place of /sys/class/power_supply\n"
    "                  (a copied device tree, for a bug report)\n"
    "  --explain       take one reading and say how it was made: each supply\n"
    "                  found, the attributes read, and why it was counted, left\n"
    "                  out or combined; the reading's line comes last\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Exit status: 0 when the recording ended as asked or was interrupted,\n"
    "1 when the trace could not be written, 2 for a bad option or a DIR\n"
    "that cannot be read.\n"
    "\n"
    "Examples:\n"
    "  kelvo-record > battery.csv           record until Ctrl+C\n"
    "  kelvo-replay --step 3 battery.csv    replay it under other settings\n"
    "  kelvo-record --once --sysfs copy/power_supply\n"
    "  kelvo-record --explain > reading.txt  for a bug report\n";

volatile sig_atomic_t stopRequested = 0;
volatile sig_atomic_t reading = 0;

void OnStop(int) {
    // Nothing is pending while the power is read (a broken driver may hold
    // that up): leave at once.
    if (reading) ::_exit(0);
    stopRequested = 1;
}

// false, with errno, when the line could not be written.
bool WriteAll(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int Refuse(const std::string& message) {
    std::fprintf(stderr, "kelvo-record: %s\nTry 'kelvo-record --help' for more information.\n", message.c_str());
    return kExitRefused;
}

timespec Plus(timespec t, long seconds) {
    t.tv_sec += seconds;
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    enum { kOnce = 1, kSeconds, kSysfs, kExplain, kHelp, kVersion };
    static const option kOptions[] = {
        {"once", no_argument, nullptr, kOnce},
        {"seconds", required_argument, nullptr, kSeconds},
        {"sysfs", required_argument, nullptr, kSysfs},
        {"explain", no_argument, nullptr, kExplain},
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    std::string root = kelvo::kPowerSupplyRoot;
    long readings = 0;  // 0: until interrupted
    bool once = false, seconds = false, explain = false;
    opterr = 0;
    for (;;) {
        const int chosen = ::getopt_long(argc, argv, ":", kOptions, nullptr);
        if (chosen == -1) break;
        switch (chosen) {
            case kOnce: once = true; break;
            case kSeconds: {
                const std::string_view text(optarg);
                const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), readings);
                if (ec != std::errc() || end != text.data() + text.size() || readings < 1)
                    return Refuse("--seconds needs a whole number of readings, 1 or more, not '" + std::string(text) +
                                  "'");
                seconds = true;
                break;
            }
            case kSysfs: root = optarg; break;
            case kExplain: explain = true; break;
            case kHelp: std::fputs(kUsage, stdout); return 0;
            case kVersion: std::fputs("kelvo-record " KELVO_VERSION "\n" KELVO_LEGAL_COPYRIGHT "\n", stdout); return 0;
            case ':': return Refuse(std::string("option '") + argv[optind - 1] + "' needs a value");
            default: return Refuse(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (optind < argc) return Refuse(std::string("unexpected argument '") + argv[optind] + "'");
    if (once && seconds) return Refuse("--once and --seconds cannot be used together");
    if (explain && seconds) return Refuse("--explain takes one reading: not with --seconds");
    if (once || explain) readings = 1;
    // A closed standard output would hand its number to the next file
    // opened, and the trace would go there.
    if (::fcntl(STDOUT_FILENO, F_GETFL) < 0) {
        std::fprintf(stderr, "kelvo-record: cannot write the trace: %s\n", std::strerror(errno));
        return kExitWriteFailed;
    }

    // A folder that cannot be read would only give "cannot tell" on every
    // line: say so instead.
    const int probe = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (probe < 0) {
        std::fprintf(stderr, "kelvo-record: %s: %s\n", root.c_str(), std::strerror(errno));
        return kExitRefused;
    }
    ::close(probe);

    struct sigaction stop {};
    stop.sa_handler = OnStop;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = 0;  // no SA_RESTART: the wait between readings ends at once
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &stop, nullptr);

    kelvo::SysfsPower power(root);
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (long n = 0; readings == 0 || n < readings; ++n) {
        // Readings a second apart from the first, however long each took.
        const timespec due = Plus(start, n);
        while (!stopRequested && ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
        }
        if (stopRequested) break;

        kelvo::SYSTEM_POWER_STATUS status{};
        std::string explanation;
        reading = 1;
        if (explain)
            explanation = power.Explain(status);
        else
            power.Read(status);
        reading = 0;
        // Read after the power, as the tick does.
        const kelvo::TraceTick tick{static_cast<float>(kelvo::SecondsSinceLocalMidnight()), status.ACLineStatus,
                                    status.BatteryLifePercent};
        if (!WriteAll(explanation + kelvo::FormatTraceTick(tick))) {
            std::fprintf(stderr, "kelvo-record: cannot write the trace: %s\n", std::strerror(errno));
            return kExitWriteFailed;
        }
        if (stopRequested) break;
    }
    return 0;
}
