// kelvo-tune: which Step and Count would have estimated a recorded trace
// best, and when each warning would have come.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini_store.h"
#include "replay/setting_options.h"
#include "replay/trace_file.h"
#include "settings/settings.h"
#include "tune/tune.h"
#include "tune/tune_format.h"

namespace {

// Shared by bad options and a trace that cannot be used; main returns 1 only when writing the
// result fails. The last lines of Usage() promise these numbers to scripts, so change both
// together.
constexpr int kExitRefused = 2;

// The settings a run is measured with, in the order usage lists them, and
// what each stands for here.
struct TuneSetting {
    // Position in kelvo::kSettings, and equally in main's array of values given on the command
    // line.
    std::size_t index;
    const char* help;
};
// Both Usage() and main's option list are built from this table, so a new row is listed and
// accepted at once. Its value reaches the run only when main also copies it into the TuneOptions.
constexpr TuneSetting kTuneSettings[] = {
    {kelvo::SettingIndex("Reserve"), "the reserve level in percent"},
    {kelvo::SettingIndex("Step"), "the current Step, to compare against"},
    {kelvo::SettingIndex("Count"), "the current Count"},
};

std::string Usage() {
    std::string out =
        "usage: kelvo-tune [OPTIONS] TRACE\n"
        "Replays TRACE (clock,acline,percent lines, or - for standard input) under every\n"
        "Step and Count the settings dialog offers (and the current pair) and prints, for\n"
        "each pair, the error of the time-left estimate against the moment the level\n"
        "really reached the reserve, and when the 30, 15 and 5-minute warnings came.\n"
        "Scored are the ticks on battery before the level first reached the reserve, in\n"
        "a spell on battery that began above it. shown: the share of the scored ticks\n"
        "that showed an estimate; mean and p90: the mean and the 90th percentile by\n"
        "nearest rank (the smallest error at least 90% of them stay within) of the\n"
        "error over those that did; common: the mean error over the scored ticks where\n"
        "every one of the dialog's pairs showed an estimate, leaving out a pair that\n"
        "never showed one. The pairs are ranked by common (by their own mean if no tick\n"
        "is common), and the last line says which it was.\n";
    // Pads the left column to 14 characters, or to two past its own length if that is more:
    // "--json" (6) is filled to 14, a name of 13 gets 15. The text is taken by value because it is
    // resized here.
    const auto line = [&out](std::string left, const std::string& help) {
        left.resize(std::max<std::size_t>(left.size() + 2, 14), ' ');
        out += "  " + left + help + "\n";
    };
    for (const TuneSetting& s : kTuneSettings)
        line(kelvo::SettingOptionName(s.index), std::string(s.help) + " (default: the stored setting, else " +
                                                    std::to_string(kelvo::kSettings[s.index].absent) + ")");
    line("--json", "one JSON object instead of the table");
    line("--help", "this text");
    line("--version", "the version");
    out +=
        "The stored settings are those of the tray program, in $XDG_CONFIG_HOME/kelvo.ini\n"
        "(else ~/.config/kelvo.ini), section [BATTERY]; they are only read.\n"
        "Exit status: 0 done, 1 the output could not be written, 2 bad options or a\n"
        "trace that cannot be used.\n";
    return out;
}

int Refuse(const std::string& message, bool withUsage) {
    // The temporary string from Usage() lives until the end of the whole statement, so its c_str()
    // stays valid during the call.
    std::fprintf(stderr, "kelvo-tune: %s\n%s", message.c_str(), withUsage ? Usage().c_str() : "");
    return kExitRefused;
}

// A stored setting as the tray program would read it; absent or unreadable
// text gives the absent-key value.
std::int16_t StoredSetting(const kelvo::IniStore& store, std::size_t index) {
    const kelvo::Setting& setting = kelvo::kSettings[index];
    const std::optional<std::string> text = store.Read("kelvo", kelvo::kSettingsSection, setting.key);
    if (!text) return setting.absent;
    // Text that ParseSetting turns down ends up with the same value as a missing key, so a damaged
    // settings file does not stop the run.
    return kelvo::ParseSetting(setting, *text).value_or(setting.absent);
}

// A one-line bar on standard error, only on a terminal and only once the
// work has taken a second.
class ProgressBar {
public:
    ProgressBar() : enabled_(::isatty(STDERR_FILENO) != 0), start_(std::chrono::steady_clock::now()) {}
    void Show(double done) {
        if (!enabled_) return;
        // The delay counts only until the first drawing; a run that ends within a second leaves
        // the terminal untouched.
        if (!shown_ && std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
        const int percent = static_cast<int>(done * 100);
        // Redraws only when the whole percent changes: 0.501 and 0.509 both give 50, so the second
        // call prints nothing.
        if (percent == lastPercent_) return;
        lastPercent_ = percent;
        constexpr int kWidth = 40;
        // Expects done from 0 to 1. At 0.5, filled is 20: the precision prints 20 marks and the
        // empty string is padded to the other 20 columns. The leading carriage return makes each
        // drawing overwrite the last.
        const int filled = static_cast<int>(done * kWidth);
        std::fprintf(stderr, "\rkelvo-tune [%.*s%*s] %3d%%", filled, "########################################",
                     kWidth - filled, "", percent);
        shown_ = true;
    }
    void Clear() {
        // Returns to the line's start and erases it, so whatever is printed next does not run on
        // from the bar.
        if (shown_) std::fputs("\r\033[K", stderr);
    }

private:
    bool enabled_;
    bool shown_ = false;
    // No real percent is -1, so a first call at 0% still counts as a change.
    int lastPercent_ = -1;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // Starts above every character code, so these cannot be mistaken for the '?' getopt_long
    // returns on an error. They must also differ from the setting options' values, since
    // SettingOfOption is asked first.
    enum { kJson = 0x100, kHelp, kVersion };
    std::vector<option> longOptions;
    for (const TuneSetting& s : kTuneSettings)
        kelvo::AddSettingOption(longOptions, s.index);
    longOptions.push_back({"json", no_argument, nullptr, kJson});
    longOptions.push_back({"help", no_argument, nullptr, kHelp});
    longOptions.push_back({"version", no_argument, nullptr, kVersion});
    // getopt_long finds the end of the list by this all-zero entry.
    longOptions.push_back({nullptr, 0, nullptr, 0});
    // An empty slot means the option was not given and the stored setting applies.
    std::array<std::optional<std::int16_t>, kelvo::kSettingCount> given;
    bool json = false;
    // Silences getopt's own messages; Refuse prints them in this program's form instead.
    opterr = 0;
    int c;
    // With no short options listed, "-x" is refused, while a lone "-" is not an option and is left
    // as the trace name.
    while ((c = getopt_long(argc, argv, "", longOptions.data(), nullptr)) != -1) {
        if (const std::optional<std::size_t> setting = kelvo::SettingOfOption(c)) {
            std::string message;
            const std::string name = std::string("--") + kelvo::kSettings[*setting].option;
            // A repeated option overwrites the earlier value, so the last one counts.
            given[*setting] = kelvo::SettingOptionValue(*setting, name, optarg != nullptr ? optarg : "", message);
            if (!given[*setting]) return Refuse(message, true);
        } else if (c == kJson) {
            json = true;
        } else if (c == kHelp) {
            // Ends at once, so arguments not yet scanned are never checked.
            std::fputs(Usage().c_str(), stdout);
            return 0;
        } else if (c == kVersion) {
            std::fputs("kelvo-tune " KELVO_VERSION "\n" KELVO_LEGAL_COPYRIGHT "\n", stdout);
            return 0;
        } else {
            // optopt names a known option given without its value, or with
            // one it does not take.
            const option* known = nullptr;
            for (const option& o : longOptions)
                if (o.name != nullptr && optopt != 0 && o.val == optopt) known = &o;
            std::string bad = std::string("unknown option ") + argv[optind - 1];
            // For "--json=1", optopt is kJson and the message is "--json takes no value". A known
            // option that does take a value is assumed to be a setting, which is why
            // SettingOfOption can be dereferenced below; another kind of option with a value would
            // need its own case.
            if (known && known->has_arg == no_argument)
                bad = std::string("--") + known->name + " takes no value";
            else if (known)
                bad = kelvo::SettingOptionMissing(*kelvo::SettingOfOption(known->val));
            return Refuse(bad, true);
        }
    }
    if (optind >= argc) return Refuse("no trace given", true);
    if (optind + 1 < argc) return Refuse("more than one trace given", true);
    const std::string tracePath = argv[optind];

    const kelvo::IniStore store(kelvo::IniStore::DefaultDirectory());
    kelvo::TuneOptions options;
    // The command line wins over the stored setting. The store is read either way, because
    // value_or's argument is evaluated first.
    const auto value = [&](std::size_t index) { return given[index].value_or(StoredSetting(store, index)); };
    options.reserve = value(kelvo::SettingIndex("Reserve"));
    options.current.step = value(kelvo::SettingIndex("Step"));
    options.current.count = value(kelvo::SettingIndex("Count"));

    std::vector<kelvo::TraceTick> ticks;
    std::string message;
    // The command line was in order, so the reason is printed without the usage text.
    if (!kelvo::LoadTrace(tracePath, ticks, message)) return Refuse(message, false);

    kelvo::TuneReport report;
    ProgressBar bar;
    const bool done = kelvo::RunTune(ticks, options, report, message, [&bar](double d) { bar.Show(d); });
    // Must come before the result is looked at: a refusal would otherwise be written onto the
    // bar's line.
    bar.Clear();
    if (!done) return Refuse(tracePath + ": " + message, false);

    const std::string text = json ? kelvo::TuneJson(report, tracePath) : kelvo::TuneTable(report, tracePath);
    // Output to a file or pipe is buffered, so a full disk may show only at the flush. Without
    // that check the program could report success for a lost result.
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "kelvo-tune: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
