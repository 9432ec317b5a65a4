#include "settings/settings.h"

#include <array>
#include <charconv>
#include <string>

#include "core/monitor.h"
#include "platform/ascii.h"

namespace kelvo {

namespace {

// A decimal number with an optional sign and fraction; false if the text is
// anything else. Whether it is zero is read from its digits, so that no
// length of text can overflow or underflow a conversion.
bool ParseDecimal(std::string_view text, bool& nonZero) {
    text = TrimAsciiSpace(text);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    bool digit = false, point = false;
    nonZero = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
            if (c != '0') nonZero = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

}  // namespace

std::optional<std::int16_t> ParseSettingNumber(std::string_view text) {
    text = TrimAsciiSpace(text);
    // Whole numbers only; "2.5" or "1e3" are not a level step.
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    int value = 0;
    const char* first = text.data() + (text.front() == '+' ? 1 : 0);
    const auto r = std::from_chars(first, text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    if (value < -32768 || value > 32767) return std::nullopt;
    return static_cast<std::int16_t>(value);
}

std::optional<Bool16> ParseSettingBoolean(std::string_view text) {
    text = TrimAsciiSpace(text);
    if (EqualsIgnoreAsciiCase(text, "True")) return kTrue;
    if (EqualsIgnoreAsciiCase(text, "False")) return kFalse;
    bool nonZero = false;
    if (ParseDecimal(text, nonZero)) return nonZero ? kTrue : kFalse;
    return std::nullopt;
}

std::string SettingText(const Setting& setting, std::int16_t value) {
    if (setting.kind == SettingKind::Boolean) return value != 0 ? "True" : "False";
    return std::to_string(value);
}

std::optional<std::int16_t> ParseSetting(const Setting& setting, std::string_view text) {
    if (setting.kind == SettingKind::Boolean) return ParseSettingBoolean(text);
    return ParseSettingNumber(text);
}

void ReadSettings(Engine& engine) {
    Platform& p = engine.platform;
    for (const Setting& setting : kSettings) {
        const std::string text =
            p.GetSetting(p.App().exeName, kSettingsSection, setting.key, SettingText(setting, setting.absent));
        engine.state.*setting.field = ParseSetting(setting, text).value_or(setting.absent);
    }
}

void SaveSettings(Engine& engine) {
    Platform& p = engine.platform;
    // One group, so that a save cut short leaves the old values or the new
    // ones, never some of each.
    std::array<std::string, kSettingCount> texts;
    std::array<IniEntry, kSettingCount> entries;
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        texts[i] = SettingText(kSettings[i], engine.state.*kSettings[i].field);
        entries[i] = {kSettings[i].key, texts[i]};
    }
    p.SaveSettingGroup(p.App().exeName, kSettingsSection, entries);
}

}  // namespace kelvo
