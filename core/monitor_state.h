// The one state record of the monitor. Every part of the program reads and
// writes its fields directly; widths and start values are part of its
// behaviour (16-bit percents and settings, 32-bit times, single-precision
// rates, -1/0 Booleans).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/types.h"

namespace kelvo {

constexpr int kHistoryDepth = 7;

// Warning and power-source sound latches.
struct AlarmLatches {
    Bool16 Warned5 = kFalse;
    Bool16 Warned15 = kFalse;
    Bool16 Warned30 = kFalse;
    Bool16 PlayedAC = kFalse;
    Bool16 PlayedBattery = kFalse;
};

struct MonitorState {
    SYSTEM_POWER_STATUS PowerStatus{};
    std::int16_t Reserve = 0;
    std::int16_t Count = 0;
    std::int16_t Step = 0;
    Bool16 Talk = kFalse;
    Bool16 Window = kFalse;
    std::int16_t Points = 0;
    // Index 0: the latest reading; 1..Points: change points, newest first.
    std::array<std::int16_t, kHistoryDepth + 1> Percent{};
    std::array<std::int32_t, kHistoryDepth + 1> Stamp{};
    // Index n >= 1: seconds per percent between points n and n+1.
    // Index 0: the averaged rate behind the current estimate.
    std::array<float, kHistoryDepth + 1> Rate{};
    std::int32_t BaseTime = 0;
    std::int32_t Remaining = 0;  // seconds; 0 means no estimate
    Bool16 LogActive = kFalse;
    std::string LogFile;
    std::string LogMemo;
    std::int16_t LastACLine = 0;  // -1 before the first tick
    AlarmLatches AlarmFlags{};
};

}  // namespace kelvo
