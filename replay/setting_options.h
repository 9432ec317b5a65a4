// The settings table's entries as command-line options (--step N, ...,
// --talk), one per entry: kelvo-replay takes them all, the tools built on
// it the ones that change what they measure.
#pragma once

#include <getopt.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_data.h"

namespace kelvo {

// getopt_long's code for a setting's option: this plus the setting's index
// in kSettings, above any character and any code of the tools' own options.
inline constexpr int kSettingOptionCode = 0x200;

// Appends the setting's option to a getopt_long table: a number takes a
// value, a Boolean is a switch that turns it on.
void AddSettingOption(std::vector<option>& table, std::size_t setting);

// The setting an option code stands for; nullopt for any other option.
std::optional<std::size_t> SettingOfOption(int code);

// The option as usage lists it: "--step N", "--talk".
std::string SettingOptionName(std::size_t setting);

// The message when a number's option is given no value.
std::string SettingOptionMissing(std::size_t setting);

// The setting's value from its option, `written` as the user wrote the
// option and `value` its text (ignored for a switch); nullopt, with the
// message, when the text is not a whole number the setting can hold.
std::optional<std::int16_t> SettingOptionValue(std::size_t setting, std::string_view written, std::string_view value,
                                               std::string& message);

}  // namespace kelvo
