/*
 * Each tick reads the power status and takes the first path that applies: a changed source, a
 * first point or a move of at least Step, or a running countdown. The first two store the reading
 * and estimate anew before icon and log are updated; the third just lowers the estimate.
 * InitMonitor has to run before the first tick.
 */
#include "core/monitor.h"

#include <cmath>
#include <cstdlib>

#include "core/estimator.h"
#include "core/status_text.h"
#include "log/log_file.h"
#include "platform/rounding.h"
#include "settings/settings.h"
#include "warn/warnings.h"

namespace kelvo {

const char* TickPathName(TickPath path) {
    switch (path) {
        case TickPath::None: return "none";
        case TickPath::Source: return "source";
        case TickPath::Point: return "point";
        case TickPath::Countdown: return "countdown";
    }
    return "none";
}

std::int32_t RoundClock(double seconds) { return RoundHalfEven(seconds); }

void InitMonitor(Engine& engine) {
    MonitorState& s = engine.state;
    ReadSettings(engine);
    s.LogActive = kFalse;
    s.LogFile = kDefaultLogFile;
    s.LogMemo = kDefaultLogMemo;
    for (int n = 0; n <= kHistoryDepth; ++n) {
        s.Percent[n] = 0;
        s.Stamp[n] = 0;
        s.Rate[n] = 0;
    }
    // A status other than -1 sends the first tick down the Source path.
    s.LastACLine = -1;
    s.Remaining = 0;
}

namespace {

void UpdateIcons(Engine& engine, TickReport& report) {
    report.changeIconCalled = true;
    report.minutes = RemainingMinutes(engine.state);
    StatusText(engine.state, report.tip);
    ChangeIcon(engine, report.minutes, report.tip);
}

}  // namespace

void Tick(Engine& engine, TickReport& report) {
    MonitorState& s = engine.state;
    Platform& platform = engine.platform;
    report.changeIconCalled = false;

    platform.GetSystemPowerStatus(s.PowerStatus);
    // Index 0 is filled before a path is chosen, because ShiftHistory copies it to index 1.
    s.Percent[0] = s.PowerStatus.BatteryLifePercent;
    s.Stamp[0] = RoundClock(platform.Timer());

    const std::int16_t acLine = s.PowerStatus.ACLineStatus;
    if (acLine != s.LastACLine) {
        report.path = TickPath::Source;
        // Set before EstimateRemaining, which picks charge or discharge rates by it. Older points
        // stay; their opposite-signed rates fall outside the range used.
        s.LastACLine = acLine;
        s.BaseTime = RoundClock(platform.Timer());
        ShiftHistory(s);
        EstimateRemaining(s);
        UpdateIcons(engine, report);
        WriteLog(engine);
        PowerSourceSound(engine);
        return;
    }
    // The difference is taken in 32 bits so that no reading or hand-edited
    // Step can overflow it.
    if (s.Points == 0 || std::abs(static_cast<std::int32_t>(s.Percent[1]) - s.Percent[0]) >= s.Step) {
        report.path = TickPath::Point;
        ShiftHistory(s);
        EstimateRemaining(s);
        UpdateIcons(engine, report);
        WriteLog(engine);
        if (s.LastACLine == 0) CheckWarnings(engine);
        return;
    }
    if (s.Remaining > 0 && s.LastACLine == 0) {
        report.path = TickPath::Countdown;
        // Counts one second per tick. Going from 1 to 0 ends the estimate, and later ticks take
        // None until a new point or source change.
        s.Remaining = s.Remaining - 1;
        UpdateIcons(engine, report);
        CheckWarnings(engine);
        return;
    }
    // minutes and tip keep their earlier values here; changeIconCalled tells whether they are
    // fresh.
    report.path = TickPath::None;
}

TickPath Tick(Engine& engine) {
    // One report per thread, so the desktop tick reuses its tip buffer too.
    thread_local TickReport report;
    Tick(engine, report);
    return report.path;
}

}  // namespace kelvo
