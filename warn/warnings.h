// Low-battery warnings at 30, 15 and 5 minutes, and the power-source sounds.
#pragma once

namespace kelvo {

struct Engine;

inline constexpr const char* kSound30 = "30MIN.WAV";
inline constexpr const char* kSound15 = "15MIN.WAV";
inline constexpr const char* kSound05 = "05MIN.WAV";
inline constexpr const char* kSoundBattery = "BATTERY.WAV";
inline constexpr const char* kSoundACPower = "ACPOWER.WAV";

void CheckWarnings(Engine& engine);
void PowerSourceSound(Engine& engine);

}  // namespace kelvo
