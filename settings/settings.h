// The five per-user settings: Step, Count, Reserve, Talk, Window, kept in
// section "BATTERY" of the settings store under the executable's base name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/types.h"

namespace kelvo {

struct Engine;

inline constexpr const char* kSettingsSection = "BATTERY";

void ReadSettings(Engine& engine);
void SaveSettings(Engine& engine);

// Stored text to a field value; nullopt when the text does not convert.
std::optional<std::int16_t> ParseSettingNumber(std::string_view text);
std::optional<Bool16> ParseSettingBoolean(std::string_view text);

}  // namespace kelvo
