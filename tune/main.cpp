// kelvo-tune: which Step and Count would have estimated a recorded trace
// best, and when each warning would have come.
#include <getopt.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/ini_store.h"
#include "replay/trace_file.h"
#include "settings/settings.h"
#include "tune/tune.h"
#include "tune/tune_format.h"

namespace {

constexpr int kExitRefused = 2;

const char* const kUsage =
    "usage: kelvo-tune [OPTIONS] TRACE\n"
    "Replays TRACE (clock,acline,percent lines, or - for standard input) under every\n"
    "Step and Count the settings dialog offers and prints, for each pair, the error\n"
    "of the time-left estimate against the moment the level really reached the\n"
    "reserve, and when the 30, 15 and 5-minute warnings came. The pairs are ranked\n"
    "by their mean error on the ticks where every pair showed an estimate.\n"
    "  --reserve N   the reserve level in percent (default: the stored setting, else 0)\n"
    "  --step N      the current Step, to compare against (default: the stored setting, else 1)\n"
    "  --count N     the current Count (default: the stored setting, else 7)\n"
    "  --json        one JSON object instead of the table\n"
    "  --help        this text\n"
    "  --version     the version\n"
    "The stored settings are those of the tray program, in $XDG_CONFIG_HOME/kelvo.ini\n"
    "(else ~/.config/kelvo.ini), section [BATTERY]; they are only read.\n"
    "Exit status: 0 done, 2 bad options or a trace that cannot be used.\n";

int Refuse(const std::string& message, bool withUsage) {
    std::fprintf(stderr, "kelvo-tune: %s\n%s", message.c_str(), withUsage ? kUsage : "");
    return kExitRefused;
}

// A stored setting as the tray program would read it; absent or unreadable
// text gives the absent-key value.
std::int16_t StoredSetting(const kelvo::IniStore& store, const char* key, std::int16_t absent) {
    const std::optional<std::string> text = store.Read("kelvo", kelvo::kSettingsSection, key);
    if (!text) return absent;
    return kelvo::ParseSettingNumber(*text).value_or(absent);
}

// A one-line bar on standard error, only on a terminal and only once the
// work has taken a second.
class ProgressBar {
public:
    ProgressBar() : enabled_(::isatty(STDERR_FILENO) != 0), start_(std::chrono::steady_clock::now()) {}
    void Show(double done) {
        if (!enabled_) return;
        if (!shown_ && std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
        const int percent = static_cast<int>(done * 100);
        if (percent == lastPercent_) return;
        lastPercent_ = percent;
        constexpr int kWidth = 40;
        const int filled = static_cast<int>(done * kWidth);
        std::fprintf(stderr, "\rkelvo-tune [%.*s%*s] %3d%%", filled, "########################################",
                     kWidth - filled, "", percent);
        shown_ = true;
    }
    void Clear() {
        if (shown_) std::fputs("\r\033[K", stderr);
    }

private:
    bool enabled_;
    bool shown_ = false;
    int lastPercent_ = -1;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    enum { kReserve = 1000, kStep, kCount, kJson, kHelp, kVersion };
    static const option longOptions[] = {{"reserve", required_argument, nullptr, kReserve},
                                         {"step", required_argument, nullptr, kStep},
                                         {"count", required_argument, nullptr, kCount},
                                         {"json", no_argument, nullptr, kJson},
                                         {"help", no_argument, nullptr, kHelp},
                                         {"version", no_argument, nullptr, kVersion},
                                         {nullptr, 0, nullptr, 0}};
    std::optional<std::int16_t> reserve, step, count;
    bool json = false;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, "", longOptions, nullptr)) != -1) {
        std::optional<std::int16_t>* target = c == kReserve ? &reserve
                                              : c == kStep  ? &step
                                              : c == kCount ? &count
                                                            : nullptr;
        if (target) {
            *target = kelvo::ParseSettingNumber(optarg);
            if (!*target)
                return Refuse(std::string("--") + longOptions[c - kReserve].name + " " + optarg +
                                  " is not a whole number in -32768..32767",
                              true);
        } else if (c == kJson) {
            json = true;
        } else if (c == kHelp) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (c == kVersion) {
            std::fputs("kelvo-tune " KELVO_VERSION "\n" KELVO_LEGAL_COPYRIGHT "\n", stdout);
            return 0;
        } else {
            const std::string bad = optopt != 0 && optopt >= kReserve
                                        ? std::string("--") + longOptions[optopt - kReserve].name + " needs a value"
                                        : std::string("unknown option ") + argv[optind - 1];
            return Refuse(bad, true);
        }
    }
    if (optind >= argc) return Refuse("no trace given", true);
    if (optind + 1 < argc) return Refuse("more than one trace given", true);
    const std::string tracePath = argv[optind];

    const kelvo::IniStore store(kelvo::IniStore::DefaultDirectory());
    kelvo::TuneOptions options;
    options.reserve = reserve.value_or(StoredSetting(store, "Reserve", 0));
    options.current.step = step.value_or(StoredSetting(store, "Step", 1));
    options.current.count = count.value_or(StoredSetting(store, "Count", 7));

    std::vector<kelvo::TraceTick> ticks;
    std::string message;
    if (!kelvo::LoadTrace(tracePath, ticks, message)) return Refuse(message, false);

    kelvo::TuneReport report;
    ProgressBar bar;
    const bool done = kelvo::RunTune(ticks, options, report, message, [&bar](double d) { bar.Show(d); });
    bar.Clear();
    if (!done) return Refuse(tracePath + ": " + message, false);

    const std::string text = json ? kelvo::TuneJson(report, tracePath) : kelvo::TuneTable(report, tracePath);
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "kelvo-tune: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
