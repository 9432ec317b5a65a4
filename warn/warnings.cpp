#include "warn/warnings.h"

#include "core/monitor.h"

namespace kelvo {

namespace {

// Sound names are plain ASCII, the same in every code page.
void Play(Engine& engine, const char* name) { engine.platform.PlaySoundA(name); }

void Warn(Engine& engine, const char* sound, FormId window) {
    const MonitorState& s = engine.state;
    if (s.Talk != 0) Play(engine, sound);
    if (s.Window != 0) engine.platform.LoadForm(window);
}

}  // namespace

void CheckWarnings(Engine& engine) {
    MonitorState& s = engine.state;
    AlarmLatches& f = s.AlarmFlags;
    if (s.Remaining >= 2400) f.Warned30 = kFalse;
    if (s.Remaining >= 1200) f.Warned15 = kFalse;
    if (s.Remaining >= 600) f.Warned5 = kFalse;

    if (f.Warned5 == 0 && s.Remaining <= 300 && s.Remaining > 0) {
        f.Warned30 = kTrue;
        f.Warned15 = kTrue;
        f.Warned5 = kTrue;
        Warn(engine, kSound05, FormId::frm05min);
    }
    if (f.Warned15 == 0 && s.Remaining <= 900 && s.Remaining > 0) {
        f.Warned30 = kTrue;
        f.Warned15 = kTrue;
        Warn(engine, kSound15, FormId::frm15min);
    }
    if (f.Warned30 == 0 && s.Remaining <= 1800 && s.Remaining > 0) {
        f.Warned30 = kTrue;
        Warn(engine, kSound30, FormId::frm30min);
    }
}

void PowerSourceSound(Engine& engine) {
    MonitorState& s = engine.state;
    AlarmLatches& f = s.AlarmFlags;
    const std::int16_t source = s.LastACLine;
    if (source == 0) {
        if (f.PlayedBattery == 0) {
            f.PlayedBattery = kTrue;
            if (s.Talk != 0) Play(engine, kSoundBattery);
        }
        f.PlayedAC = kFalse;
    } else if (source == 1) {
        if (f.PlayedAC == 0) {
            f.PlayedAC = kTrue;
            if (s.Talk != 0) Play(engine, kSoundACPower);
        }
        f.PlayedBattery = kFalse;
    }
}

}  // namespace kelvo
