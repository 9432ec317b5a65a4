// kelvo-chart: one picture of a measurement log, a trace or kelvo-replay's
// output: the level, the estimate as the tip showed it, AC power, warnings.
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "chart/chart_data.h"
#include "chart/chart_draw.h"
#include "replay/line_reader.h"
#include "replay/setting_options.h"

namespace {

// Carries one run from command line to picture file. main collects the options first, then opens
// and reads the input, turns the asked time window into seconds on the data's own time line,
// renders the picture into memory and only then touches the disk. Bad options and bad input leave
// through Refuse with status 2, while a failed rendering or write ends with status 1. The order
// matters: a window can be resolved only once the data is read, and the output is compared with
// the opened input before anything replaces it.
constexpr int kExitRefused = 2;

// The settings a trace is replayed with; sounds and windows make no
// difference to the picture.
constexpr std::size_t kChartSettings[] = {kelvo::SettingIndex("Step"), kelvo::SettingIndex("Count"),
                                          kelvo::SettingIndex("Reserve")};

std::string Usage() {
    std::string names, defaults;
    // Both lists are built in one pass over kChartSettings, so names and defaults stay in the same
    // order. main fills its option table from the same array, so an index added there reaches the
    // help and the parser together.
    for (const std::size_t i : kChartSettings) {
        names += (names.empty() ? "" : ", ") + kelvo::SettingOptionName(i);
        defaults += (defaults.empty() ? "" : ", ") + std::to_string(kelvo::kSettings[i].absent);
    }
    return "usage: kelvo-chart [OPTIONS] INPUT -o OUT.png|OUT.svg\n"
           "Draws INPUT (or - for standard input) over time: the battery level, the\n"
           "estimate of time left as the tip showed it, AC power shaded, the 30, 15 and\n"
           "5-minute warnings and the changes of power source. INPUT is one of\n"
           "  a measurement log   the CSV file the tray program writes (cp932 or utf-8)\n"
           "  a trace             clock,acline,percent lines, replayed through the monitor\n"
           "  replay output       the JSON lines of kelvo-replay (one tick a second)\n"
           "  -o, --output FILE   the picture; .png or .svg says which\n"
           "  --size WxH          its size in pixels (default 1200x600)\n"
           "  --codepage NAME     the log's code page, cp932 or utf-8 (default: found from its heading)\n"
           "  --from TIME, --to TIME\n"
           "                      draw only that part of the time line: TIME is H:MM or\n"
           "                      H:MM:SS, +N for N days later (9:30+1); a trace's clock\n"
           "                      that day (the first day is its first tick's), else the\n"
           "                      time since the start, as the axis shows\n"
           "  " +
           names +
           "\n"
           "                      the settings a trace is replayed with (default " +
           defaults +
           ");\n"
           "                      --reserve also serves a log that lost its head lines\n"
           "  --help, --version\n"
           "A log's time line starts each spell on one source at the log's line before\n"
           "it: the log does not hold the time from that line to the change of source.\n"
           "Exit status: 0 drawn, 1 the picture could not be written, 2 bad options or\n"
           "input (nothing is written then).\n";
}

// Returns the exit status so that main can report and leave in one statement. The usage text
// follows mistakes on the command line; for trouble with the input it would only bury the message.
int Refuse(const std::string& message, bool withUsage) {
    std::fprintf(stderr, "kelvo-chart: %s\n%s", message.c_str(), withUsage ? Usage().c_str() : "");
    return kExitRefused;
}

// The name is taken by value because it is lowered in place; the suffix must already be lower
// case. "Out.PNG" matches ".png", but a bare ".png" does not, since the name has to be longer than
// the suffix.
bool EndsWith(std::string name, const char* suffix) {
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t n = std::strlen(suffix);
    return name.size() > n && name.compare(name.size() - n, n, suffix) == 0;
}

// The picture appears whole or not at all: written beside its place and
// renamed over it.
bool WriteAtomically(const std::string& path, const std::string& bytes, std::string& message) {
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    // mkstemp overwrites the six X's in place, so temp holds the real name afterwards.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        message = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    // write may take fewer bytes than offered, so done tracks where to go on. An interrupted call
    // is repeated; a result of 0 counts as failure, or the loop might never end.
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    // mkstemp makes the file private; a picture is for sharing.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The umask can only be read by setting it, hence the set and restore above. With a mask of
    // 022 the file gets 0644, and it has that mode before the rename makes it visible.
    ok = ok && ::fchmod(fd, 0666 & ~mask) == 0;
    // close stands left of && so that the descriptor is released even after an earlier failure. It
    // can also report a write error that came late, which must stop the rename.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        // The text is built before unlink, which may change errno itself.
        message = "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // The codes start above any character value, so they cannot collide with 'o' or with the ':'
    // and '?' that getopt_long returns for errors.
    enum { kSize = 0x100, kCodePage, kFrom, kTo, kHelp, kVersion };
    std::vector<option> longOptions = {{"output", required_argument, nullptr, 'o'},
                                       {"size", required_argument, nullptr, kSize},
                                       {"codepage", required_argument, nullptr, kCodePage},
                                       {"from", required_argument, nullptr, kFrom},
                                       {"to", required_argument, nullptr, kTo}};
    for (const std::size_t i : kChartSettings)
        kelvo::AddSettingOption(longOptions, i);
    longOptions.push_back({"help", no_argument, nullptr, kHelp});
    longOptions.push_back({"version", no_argument, nullptr, kVersion});
    // getopt_long stops at this all-zero entry, so it must stay last, after the setting options.
    longOptions.push_back({nullptr, 0, nullptr, 0});
    std::string output;
    kelvo::ChartSize size;
    kelvo::ChartReadOptions options;
    std::optional<kelvo::ChartMoment> from, to;
    std::string fromText, toText;
    // Silences getopt's own messages. Together with the leading ':' in the option string, which
    // tells a missing value apart from an unknown option, this leaves the wording to Refuse.
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":o:", longOptions.data(), nullptr)) != -1) {
        // optarg is null for options without a value, and a std::string must not be built from
        // null.
        const std::string value = optarg ? optarg : "";
        switch (c) {
            case 'o': output = value; break;
            case kSize: {
                int w = 0, h = 0;
                char end = 0;
                // The trailing %c catches leftovers: "1200x600" converts two items, "1200x600px"
                // three and "1200" one, so only the first passes.
                if (std::sscanf(value.c_str(), "%dx%d%c", &w, &h, &end) != 2 || w < 300 || h < 200 || w > 10000 ||
                    h > 10000)
                    return Refuse("--size " + value + " is not WIDTHxHEIGHT within 300x200..10000x10000", true);
                size = {w, h};
                break;
            }
            case kCodePage: {
                kelvo::CodePage cp{};
                if (!kelvo::ParseCodePageName(value, cp))
                    return Refuse("--codepage " + value + " is not cp932 or utf-8", true);
                options.codePage = cp;
                break;
            }
            case kFrom:
            case kTo: {
                // Only the form is checked here; the position in seconds needs the data. The typed
                // text is kept for later refusals.
                const std::optional<kelvo::ChartMoment> moment = kelvo::ParseChartMoment(value);
                const char* name = c == kFrom ? "--from" : "--to";
                if (!moment)
                    return Refuse(std::string(name) + " " + value + " is not H:MM, H:MM:SS or either +N days", true);
                (c == kFrom ? from : to) = moment;
                (c == kFrom ? fromText : toText) = value;
                break;
            }
            case kHelp: std::fputs(Usage().c_str(), stdout); return 0;
            case kVersion: std::fputs("kelvo-chart " KELVO_VERSION "\n" KELVO_LEGAL_COPYRIGHT "\n", stdout); return 0;
            case ':': return Refuse(std::string(argv[optind - 1]) + " needs a value", true);
            default: {
                // Setting options share this branch with unknown ones; a code that maps to no
                // setting is refused.
                const std::optional<std::size_t> setting = kelvo::SettingOfOption(c);
                if (!setting) return Refuse(std::string("unknown option ") + argv[optind - 1], true);
                std::string message;
                const std::string name = std::string("--") + kelvo::kSettings[*setting].option;
                const std::optional<std::int16_t> v = kelvo::SettingOptionValue(*setting, name, value, message);
                if (!v) return Refuse(message, true);
                options.settings[*setting] = *v;
                // Records that a value was typed, which the settings alone cannot show when it
                // equals the one already there.
                options.settingsGiven = true;
                break;
            }
        }
    }
    // getopt_long has moved the operands behind the options, so "log.csv -o out.png" works too and
    // optind points at the input.
    if (optind >= argc) return Refuse("no input given", true);
    if (optind + 1 < argc) return Refuse("more than one input given", true);
    if (output.empty()) return Refuse("no output given (-o OUT.png or OUT.svg)", true);
    kelvo::ChartFormat format;
    if (EndsWith(output, ".png"))
        format = kelvo::ChartFormat::Png;
    else if (EndsWith(output, ".svg"))
        format = kelvo::ChartFormat::Svg;
    else
        return Refuse("the output " + output + " is neither .png nor .svg", true);
    const std::string input = argv[optind];

    std::string message;
    kelvo::LineReader lines;
    if (!lines.Open(input, message)) return Refuse(message, false);
    // The picture replaces its file: one that is the input would be lost.
    if (lines.Reads(output)) return Refuse("-o " + output + " is the input itself", false);
    kelvo::ChartData data;
    kelvo::ChartError error;
    if (!kelvo::ReadChart(lines, options, data, error)) {
        const std::string where = error.line > 0 ? input + ":" + std::to_string(error.line) : input;
        return Refuse(where + ": " + error.message, false);
    }

    std::optional<kelvo::ChartWindow> window;
    if (from || to) {
        // A missing end falls back to the start or the end of the data.
        window = kelvo::ChartWindow{from ? kelvo::MomentOnTimeLine(data, *from) : 0,
                                    to ? kelvo::MomentOnTimeLine(data, *to) : data.endSeconds};
        const std::string asked = (from ? "--from " + fromText : std::string()) + (from && to ? " " : "") +
                                  (to ? "--to " + toText : std::string());
        // A window may reach past the data as long as it overlaps it: with 3600 seconds of data,
        // 600 to 7200 passes, but one starting at 3600 is refused.
        if (window->from >= data.endSeconds || window->to <= 0)
            return Refuse(asked + ": the window holds none of " + input, false);
        // This also catches a reversed window, whose span is negative: from 3000 to 600 gives
        // -2400.
        if (window->to - window->from < 60) return Refuse(asked + ": the window must span a minute or more", false);
    }

    std::string bytes;
    const bool drawn = kelvo::RenderChart(data, size, format, bytes, message, window);
    // Nothing is written unless the rendering succeeded, so a failure there leaves an older
    // picture untouched. message comes from whichever step failed.
    if (!drawn || !WriteAtomically(output, bytes, message)) {
        std::fprintf(stderr, "kelvo-chart: %s\n", message.c_str());
        return 1;
    }
    return 0;
}
