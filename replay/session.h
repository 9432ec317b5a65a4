// The replay loop shared by kelvo-replay and the tools built on it: the
// monitor's own code on the recording platform, fed one trace tick at a
// time, with the settings given as the store would hold them.
#pragma once

#include <optional>
#include <string>

#include "core/monitor.h"
#include "platform/codepage.h"
#include "platform/recording/recording_platform.h"
#include "replay/trace.h"
#include "settings/settings_data.h"
#include "warn/warning_table.h"

namespace kelvo {

class ReplaySession {
public:
    // Stores the settings, sets the clock to the first tick's (when there is
    // one), then starts the monitor as the main form's load does.
    ReplaySession(const SettingValues& settings, CodePage codePage, std::optional<float> firstClock);
    ReplaySession(const ReplaySession&) = delete;
    ReplaySession& operator=(const ReplaySession&) = delete;

    // One tick: the records of the previous one are dropped first, so after
    // Feed the platform holds exactly what this tick did.
    void Feed(const TraceTick& tick);

    RecordingPlatform platform;
    Engine engine{platform};
    TickReport report;
    long ticksFed = 0;
};

// The warning a tick gave, or nullptr: a warning sets its own latch and
// those of the longer ones, so the shortest newly set latch names it.
inline const Warning* WarningGiven(const AlarmLatches& before, const AlarmLatches& after) {
    for (std::size_t w = kWarnings.size(); w-- > 0;)
        if (before.*kWarnings[w].latch == 0 && after.*kWarnings[w].latch != 0) return &kWarnings[w];
    return nullptr;
}

// Trace clocks on one time line: seconds since the first tick, a clock that
// goes back counted as a pass through midnight.
class ClockUnwrapper {
public:
    double Next(float clock) {
        if (!started_) {
            started_ = true;
            last_ = clock;
            return 0;
        }
        double delta = static_cast<double>(clock) - static_cast<double>(last_);
        if (delta < 0) delta += kSecondsPerDay;
        last_ = clock;
        elapsed_ += delta;
        return elapsed_;
    }

private:
    bool started_ = false;
    float last_ = 0;
    double elapsed_ = 0;
};

}  // namespace kelvo
