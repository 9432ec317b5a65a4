// What kelvo-chart draws, read from a log, a trace or kelvo-replay's output:
// series over one time line in seconds from the first sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "settings/settings_data.h"

namespace kelvo {

enum class ChartInputKind { Log, Trace, Replay };

struct LevelSample {
    double seconds = 0;
    int percent = 0;  // 0..100; anything else (255: cannot tell) is a gap
};

// The estimate as the tip showed it, from this moment on: on battery it
// counts down one second a second, on AC power it stands; 0 means none.
struct EstimateSample {
    double seconds = 0;
    double remaining = 0;
    bool charging = false;
};

struct Span {
    double from = 0;
    double to = 0;
};

struct WarningMark {
    double seconds = 0;
    int minutes = 0;  // 30, 15 or 5
};

struct ChartData {
    ChartInputKind kind = ChartInputKind::Trace;
    std::string title;     // the log's memo, else the file's name (UTF-8)
    std::string subtitle;  // the settings the estimate was made with
    // Traces carry the clock: the time line starts at this many seconds
    // after midnight. Logs and replay output have elapsed time only.
    std::optional<double> startClock;
    double endSeconds = 0;
    std::vector<LevelSample> level;  // a new sample where the level changed
    std::vector<EstimateSample> estimate;
    std::vector<Span> ac;
    std::vector<WarningMark> warnings;
    std::vector<double> sourceChanges;
};

struct ChartReadOptions {
    std::optional<CodePage> codePage;  // of a log; found from its heading when not given
    // For a trace: the settings it is replayed with (sounds and windows
    // make no difference to the picture). Reserve also serves a log that
    // lost its head lines.
    SettingValues settings = AbsentSettingValues();
    // The settings came from the command line: replay output, which does
    // not carry them, is then labelled with them.
    bool settingsGiven = false;
};

struct ChartError {
    std::size_t line = 0;  // 1-based; 0 when it concerns the whole input
    std::string message;
};

ChartInputKind DetectChartInput(std::string_view text);

class LineReader;
// Reads the input a line at a time (lines of at most
// LineReader::kMaxLineBytes; a trace's comments may be longer), keeping
// only the samples that change the picture. False with the line and what
// is wrong with it; line 0 with the reason when the input cannot be read.
bool ReadChart(LineReader& lines, const ChartReadOptions& options, ChartData& data, ChartError& error);
// The same on text in memory, named `name`.
bool ReadChartInput(std::string_view text, const std::string& name, const ChartReadOptions& options, ChartData& data,
                    ChartError& error);

// A moment as --from and --to give it: H:MM or H:MM:SS, with "+N" after it
// for N days later ("9:30+1"). On a trace's clock axis it is the clock of
// that day (the first day is the first tick's); on the elapsed axis of a
// log or replay output, the time since the start.
struct ChartMoment {
    long day = 0;
    double seconds = 0;
};
std::optional<ChartMoment> ParseChartMoment(std::string_view text);
// The moment in seconds on the chart's time line (0 at the first sample).
double MomentOnTimeLine(const ChartData& data, const ChartMoment& moment);

// Exposed for tests: the log's code page from its heading line, if it is one.
std::optional<CodePage> LogHeadingCodePage(std::string_view line);

}  // namespace kelvo
