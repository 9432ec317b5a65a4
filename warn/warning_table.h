// The low-battery warnings and the power-source sounds, one entry each:
// when a warning is given and re-armed, its sound, its alert window and how
// the build draws the sound. CheckWarnings, PowerSourceSound, the alert
// windows and kelvo-make-sounds read them; the build takes every quoted
// sound file name in this file as a file to make and install, so name
// sounds here only in the tables.
#pragma once

#include <array>
#include <cstdint>

#include "core/monitor_state.h"
#include "platform/types.h"

namespace kelvo {

// The quarter of the screen an alert window takes, its corner at the
// centre, so that all three can be open at once.
enum class ScreenQuarter { UpperLeft, UpperRight, LowerLeft };

// How kelvo-make-sounds draws a sound: `beeps` equal tones of `hz`, one
// every `gap` seconds; with no beeps, a pair of tones from `hz` to `toHz`.
struct SoundDrawing {
    int beeps;
    double hz;
    double gap;
    double toHz;
};

struct Warning {
    FormId form;
    Bool16 AlarmLatches::*latch;
    std::int32_t fireAt;   // given once Remaining is at or below this (and above 0)
    std::int32_t rearmAt;  // re-armed once Remaining is at or above this
    const char* sound;
    SoundDrawing drawing;
    // The alert window.
    const char* title;
    const char* buttonText;
    int raiseIntervalMs;  // how often it raises itself
    ScreenQuarter quarter;
};

// The longest time left first. A warning given also latches the ones
// above it, so one check gives the most urgent warning that applies.
inline constexpr auto kWarnings = std::to_array<Warning>({
    {FormId::frm30min,
     &AlarmLatches::Warned30,
     1800,
     2400,
     "30MIN.WAV",
     {2, 880.0, 0.25, 0},
     "残量注意",
     "残り３０分を切りました",
     3000,
     ScreenQuarter::UpperLeft},
    {FormId::frm15min,
     &AlarmLatches::Warned15,
     900,
     1200,
     "15MIN.WAV",
     {3, 988.0, 0.2, 0},
     "残量警報",
     "残り１５分を切りました",
     2000,
     ScreenQuarter::UpperRight},
    {FormId::frm05min,
     &AlarmLatches::Warned5,
     300,
     600,
     "05MIN.WAV",
     {5, 1175.0, 0.15, 0},
     "残量警告",
     "残り５分を切りました",
     1000,
     ScreenQuarter::LowerLeft},
});

static_assert(
    [] {
        for (std::size_t i = 1; i < kWarnings.size(); ++i)
            if (kWarnings[i].fireAt >= kWarnings[i - 1].fireAt) return false;
        return true;
    }(),
    "the warnings go from the longest time left to the shortest");

// The sound for the arrival on each power source (LastACLine), played once
// per arrival: arriving on one source re-arms the others.
struct PowerSound {
    std::int16_t acLine;
    Bool16 AlarmLatches::*latch;
    const char* sound;
    SoundDrawing drawing;
};

inline constexpr auto kPowerSounds = std::to_array<PowerSound>({
    {0, &AlarmLatches::PlayedBattery, "BATTERY.WAV", {0, 784.0, 0, 523.3}},  // falling
    {1, &AlarmLatches::PlayedAC, "ACPOWER.WAV", {0, 523.3, 0, 784.0}},       // rising
});

// Every latch of AlarmLatches belongs to exactly one entry of the two
// tables (kelvo-replay writes the flags from them).
static_assert(
    [] {
        std::array<Bool16 AlarmLatches::*, kWarnings.size() + kPowerSounds.size()> latches{};
        std::size_t n = 0;
        for (const Warning& w : kWarnings)
            latches[n++] = w.latch;
        for (const PowerSound& p : kPowerSounds)
            latches[n++] = p.latch;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j)
                if (latches[i] == latches[j]) return false;
        return n * sizeof(Bool16) == sizeof(AlarmLatches);
    }(),
    "each latch of AlarmLatches is one warning's or one power sound's");

// The warning whose alert window this is; nullptr for any other form.
constexpr const Warning* WarningOf(FormId form) {
    for (const Warning& w : kWarnings)
        if (w.form == form) return &w;
    return nullptr;
}

}  // namespace kelvo
