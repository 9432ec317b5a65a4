/*
 * Builds the tip in UTF-8 from the power source, the estimate and the level, and reduces the first
 * two to a minute code. The Append functions add to the caller's buffer without clearing it, while
 * StatusText clears it first and then calls them in the order the case needs.
 */
#include "core/status_text.h"

#include <charconv>

namespace kelvo {

namespace {

// U+FF10 + d in UTF-8: EF BC 90+d.
void AppendFullWidthDigit(int d, std::string& out) {
    // d must be 0 to 9, as only the last byte varies: 7 gives EF BC 97.
    out += '\xEF';
    out += '\xBC';
    out += static_cast<char>(0x90 + d);
}

void AppendFullWidthNumber(std::int32_t value, std::string& out) {
    // Twelve characters hold the longest 32-bit value, 11 with its sign. to_chars writes no
    // terminator, so the loop stops at r.ptr. The value must not be negative, since '-' is no
    // digit.
    char digits[12];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    for (const char* p = digits; p != r.ptr; ++p)
        AppendFullWidthDigit(*p - '0', out);
}

constexpr const char* kFullWidthColon = "\xEF\xBC\x9A";  // U+FF1A

}  // namespace

std::int16_t RemainingMinutes(const MonitorState& s) {
    // Tested first, so a charging estimate is not given as minutes.
    if (s.LastACLine == 1) return kMinutesACPower;
    if (s.Remaining > 0) {
        const std::int32_t m = s.Remaining / 60;
        // Under a minute gives 0, which stays distinct from kMinutesNoEstimate.
        return static_cast<std::int16_t>(m > 299 ? 299 : m);
    }
    return kMinutesNoEstimate;
}

void AppendPercentText(const MonitorState& s, std::string& out) {
    if (s.Percent[0] <= 100 && s.Percent[0] >= 0) {
        char buf[8];
        const auto r = std::to_chars(buf, buf + sizeof buf, s.Percent[0]);
        out.append(buf, r.ptr);
    } else {
        out += "???";
    }
    out += '%';
}

void AppendTimeText(std::int32_t seconds, std::string& out) {
    if (seconds < 0) seconds = 0;
    // The hours are written in full: one digit below ten hours, two up to a
    // hundred, and more only for estimates that hand-edited settings allow.
    AppendFullWidthNumber(seconds / 3600, out);
    out += kFullWidthColon;
    // Seconds are cut off, not rounded: 3725 leaves 125, giving digits 0 and 2 after the hour 1.
    const std::int32_t r = seconds % 3600;
    AppendFullWidthDigit(r / 600, out);
    AppendFullWidthDigit(r % 600 / 60, out);
}

void StatusText(const MonitorState& s, std::string& out) {
    out.clear();
    if (s.LastACLine == 1) {
        if (s.Remaining > 0) {
            AppendPercentText(s, out);
            out += "充電(あと";
            AppendTimeText(s.Remaining, out);
            out += ')';
        } else {
            out += "AC駆動中(";
            AppendPercentText(s, out);
            out += ')';
        }
    } else if (s.LastACLine == 0) {
        if (s.Remaining > 0) {
            AppendTimeText(s.Remaining, out);
            out += '(';
            AppendPercentText(s, out);
            out += ')';
        } else {
            out += "Kelvo計測中(";
            AppendPercentText(s, out);
            out += ')';
        }
    } else {
        // Reached for a status other than 0 and 1, including the -1 before the first tick.
        out += "Kelvo非対応";
    }
}

std::string PercentText(const MonitorState& s) {
    std::string out;
    AppendPercentText(s, out);
    return out;
}

std::string TimeText(std::int32_t seconds) {
    std::string out;
    AppendTimeText(seconds, out);
    return out;
}

std::string StatusText(const MonitorState& s) {
    std::string out;
    StatusText(s, out);
    return out;
}

}  // namespace kelvo
