/*
 * Maps entries of kSettings to command-line options and back. The option code carries the
 * setting's index, so the table built by AddSettingOption and the lookup in SettingOfOption must
 * use the same base.
 */
#include "replay/setting_options.h"

#include "platform/types.h"
#include "settings/settings.h"

namespace kelvo {

void AddSettingOption(std::vector<option>& table, std::size_t setting) {
    const Setting& s = kSettings[setting];
    // The setting at index 3 gets code 0x203, which SettingOfOption turns back into 3.
    table.push_back({s.option, s.kind == SettingKind::Number ? required_argument : no_argument, nullptr,
                     kSettingOptionCode + static_cast<int>(setting)});
}

std::optional<std::size_t> SettingOfOption(int code) {
    // The upper bound keeps the result a valid index into kSettings.
    if (code < kSettingOptionCode || code >= kSettingOptionCode + static_cast<int>(kSettingCount)) return std::nullopt;
    return static_cast<std::size_t>(code - kSettingOptionCode);
}

std::string SettingOptionName(std::size_t setting) {
    const Setting& s = kSettings[setting];
    return "--" + std::string(s.option) + (s.kind == SettingKind::Number ? " N" : "");
}

std::string SettingOptionMissing(std::size_t setting) {
    return "--" + std::string(kSettings[setting].option) + " needs a value";
}

std::optional<std::int16_t> SettingOptionValue(std::size_t setting, std::string_view written, std::string_view value,
                                               std::string& message) {
    // A switch can only turn its setting on; its text is not looked at.
    if (kSettings[setting].kind == SettingKind::Boolean) return kTrue;
    // As the store reads a number, but with no spaces around it: a command
    // line that has them was not meant that way.
    const std::optional<std::int16_t> number = ParseSettingNumber(value);
    // " 5" is refused here even if the store's parser accepts it.
    if (number && value.front() != ' ' && value.back() != ' ') return number;
    message = std::string(written) + " " + std::string(value) + " is not a whole number in -32768..32767";
    return std::nullopt;
}

}  // namespace kelvo
