#include "settings/settings.h"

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

std::int16_t ReadNumber(Engine& engine, const char* key, std::int16_t absent) {
    const std::string text = engine.platform.GetSetting(engine.platform.App().exeName, kSettingsSection, key,
                                                        std::to_string(absent));
    return ParseSettingNumber(text).value_or(absent);
}

Bool16 ReadBoolean(Engine& engine, const char* key, Bool16 absent) {
    const std::string text = engine.platform.GetSetting(engine.platform.App().exeName, kSettingsSection, key,
                                                        absent != 0 ? "True" : "False");
    return ParseSettingBoolean(text).value_or(absent);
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

void ReadSettings(Engine& engine) {
    MonitorState& s = engine.state;
    s.Step = ReadNumber(engine, "Step", 1);
    s.Count = ReadNumber(engine, "Count", 7);
    s.Reserve = ReadNumber(engine, "Reserve", 0);
    s.Talk = ReadBoolean(engine, "Talk", kFalse);
    s.Window = ReadBoolean(engine, "Window", kFalse);
}

void SaveSettings(Engine& engine) {
    const MonitorState& s = engine.state;
    const std::string step = std::to_string(s.Step), count = std::to_string(s.Count),
                      reserve = std::to_string(s.Reserve);
    // One group, so that a save cut short leaves the old five or the new five.
    const IniEntry entries[] = {{"Step", step},
                                {"Count", count},
                                {"Reserve", reserve},
                                {"Talk", s.Talk != 0 ? "True" : "False"},
                                {"Window", s.Window != 0 ? "True" : "False"}};
    engine.platform.SaveSettingGroup(engine.platform.App().exeName, kSettingsSection, entries);
}

}  // namespace kelvo
