#include "warn/warnings.h"

#include "core/monitor.h"
#include "warn/warning_table.h"

namespace kelvo {

namespace {

// Sound names are plain ASCII, the same in every code page.
void Play(Engine& engine, const char* name) { engine.platform.PlaySoundA(name); }

}  // namespace

void CheckWarnings(Engine& engine) {
    MonitorState& s = engine.state;
    AlarmLatches& f = s.AlarmFlags;
    // Every re-arm before any check.
    for (const Warning& w : kWarnings)
        if (s.Remaining >= w.rearmAt) f.*w.latch = kFalse;

    // The most urgent first; each given warning latches itself and the
    // ones above it, longest first, before its sound and window.
    for (std::size_t i = kWarnings.size(); i-- > 0;) {
        const Warning& w = kWarnings[i];
        if (f.*w.latch != 0 || s.Remaining > w.fireAt || s.Remaining <= 0) continue;
        for (std::size_t j = 0; j <= i; ++j)
            f.*kWarnings[j].latch = kTrue;
        if (s.Talk != 0) Play(engine, w.sound);
        if (s.Window != 0) engine.platform.LoadForm(w.form);
    }
}

void PowerSourceSound(Engine& engine) {
    MonitorState& s = engine.state;
    AlarmLatches& f = s.AlarmFlags;
    const std::int16_t source = s.LastACLine;
    for (const PowerSound& arrival : kPowerSounds) {
        if (arrival.acLine != source) continue;
        if (f.*arrival.latch == 0) {
            f.*arrival.latch = kTrue;
            if (s.Talk != 0) Play(engine, arrival.sound);
        }
        // Only a known source re-arms the others.
        for (const PowerSound& other : kPowerSounds)
            if (other.acLine != source) f.*other.latch = kFalse;
    }
}

}  // namespace kelvo
