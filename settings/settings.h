// The per-user settings of settings/settings_data.h, read from and saved to
// the platform's settings store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"
#include "settings/settings_data.h"

namespace kelvo {

struct Engine;

// Every setting from the store; a key that is absent, or whose text does
// not convert, gives its absent-key value.
void ReadSettings(Engine& engine);
// Every setting to the store, all keys each time. A key the store cannot
// take raises the platform's error number (platform/platform.h) and the
// rest are still saved.
void SaveSettings(Engine& engine);

// A setting's value as the store keeps it: "1", "-3", "True", "False".
std::string SettingText(const Setting& setting, std::int16_t value);
// Stored text to a value of the setting's kind; nullopt when it does not convert.
std::optional<std::int16_t> ParseSetting(const Setting& setting, std::string_view text);

// Stored text to a field value; nullopt when the text does not convert.
std::optional<std::int16_t> ParseSettingNumber(std::string_view text);
std::optional<Bool16> ParseSettingBoolean(std::string_view text);

}  // namespace kelvo
