/*
 * Converts trace text to ticks and ticks back to text. ParseTrace tries the quick
 * ParsePlainTickLine on each line and, when that returns 0, hands the line to ParseTraceLine,
 * which alone decides what is skipped or refused and words the message. The two must agree on any
 * line the quick one takes, so a change to the accepted digits, ranges or clock conversion has to
 * be made in both. FormatTraceTick writes a form these parsers can read. Nothing here keeps state
 * between calls.
 */
#include "replay/trace.h"

#include "platform/ascii.h"
#include "platform/text_lines.h"
#include "platform/types.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace kelvo {

namespace {

// A field as it can be shown in a message: short, printable.
std::string Shown(std::string_view field) {
    // The limit counts bytes of the field, before escaping. A field of 25 bytes shows the first 24
    // and "...", and a byte such as 0xE9 appears as \xe9.
    constexpr std::size_t kMax = 24;
    std::string out;
    for (std::size_t i = 0; i < field.size() && i < kMax; ++i) {
        const auto c = static_cast<unsigned char>(field[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (field.size() > kMax) out += "...";
    return "'" + out + "'";
}

// An empty text is not a number. Signs and blanks fail as well, so "-1" is reported as not a whole
// number, not as out of range.
bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A whole number 0..255.
bool ParseByte(std::string_view name, std::string_view field, std::uint8_t& out, std::string& message) {
    // Three digits reach 999 at most, so the sum cannot overflow. "300" falls through to the range
    // message below.
    if (field.size() <= 3 && AllDigits(field)) {
        unsigned value = 0;
        for (char c : field)
            value = value * 10 + static_cast<unsigned>(c - '0');
        if (value <= 255) {
            out = static_cast<std::uint8_t>(value);
            return true;
        }
    }
    if (!AllDigits(field)) {
        message = std::string(name) + " " + Shown(field) + " is not a whole number";
        return false;
    }
    // Leading zeros are allowed; a long run of digits is out of range, not
    // an overflow.
    std::size_t first = field.find_first_not_of('0');
    // "0007" becomes "7" and is accepted; "0000" has no significant digit and becomes "0".
    std::string_view significant = first == std::string_view::npos ? "0" : field.substr(first);
    // Starts out of range, so that "1000", whose four significant digits are not converted at all,
    // still ends in the range error.
    unsigned value = 256;
    if (significant.size() <= 3) std::from_chars(significant.data(), significant.data() + significant.size(), value);
    if (value > 255) {
        // The field is known to be all digits here, so up to 24 of them are shown as they are; a
        // longer run is shortened by Shown.
        message = std::string(name) + " " + (field.size() <= 24 ? std::string(field) : Shown(field)) +
                  " is out of range 0..255";
        return false;
    }
    out = static_cast<std::uint8_t>(value);
    return true;
}

bool ParseClock(std::string_view field, float& out, std::string& message) {
    const std::size_t point = field.find('.');
    const std::string_view whole = field.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : field.substr(point + 1);
    // Digits are required on both sides of a point, so ".5", "5." and "1.2.3" are refused, as are
    // signs and exponents. The conversions below rely on this.
    if (!AllDigits(whole) || (point != std::string_view::npos && !AllDigits(fraction))) {
        message = "clock " + Shown(field) + " is not a decimal number";
        return false;
    }
    const auto outOfRange = [&] {
        message =
            "clock " + (field.size() <= 24 ? std::string(field) : Shown(field)) + " is out of range 0 <= clock < 86400";
        return false;
    };
    // Short forms, which are all real traces hold, are converted exactly:
    // the numerator and 10^k are exact doubles, so the quotient is the
    // correctly rounded double, and no such decimal lies on a float midpoint
    // below 86400.
    if (whole.size() <= 5 && fraction.size() <= 6) {
        std::int64_t numerator = 0, scale = 1;
        for (char c : whole)
            numerator = numerator * 10 + (c - '0');
        // The range is tested on the whole part, before the fraction joins the numerator.
        // 86399.999 therefore passes, although as a float it rounds to 86400. For 12.5 the
        // numerator ends as 125 and the scale as 10.
        if (numerator >= kSecondsPerDay) return outOfRange();
        for (char c : fraction) {
            numerator = numerator * 10 + (c - '0');
            scale *= 10;
        }
        out = static_cast<float>(static_cast<double>(numerator) / static_cast<double>(scale));
        return true;
    }
    // Longer forms: the range is decided by the whole part, because a long
    // fraction can round a clock below 86400 up to it (as single precision
    // does for short ones too); the value is the nearest single-precision
    // number, 0 for a fraction too small for it.
    const std::size_t significant = whole.find_first_not_of('0');
    if (significant != std::string_view::npos) {
        const std::string_view digits = whole.substr(significant);
        std::int64_t value = 0;
        // Six digits are enough to decide: a number with six or more significant digits is at
        // least 100000, and stopping there keeps `value` from overflowing. A whole part of zeros
        // alone skips this test.
        for (char c : digits.substr(0, 6))
            value = value * 10 + (c - '0');
        if (digits.size() > 5 || value >= kSecondsPerDay) return outOfRange();
    }
    float single = 0;
    const auto r = std::from_chars(field.data(), field.data() + field.size(), single);
    // Clocks that are too large were refused above, so the only range error left is a value too
    // close to zero.
    if (r.ec == std::errc::result_out_of_range) single = 0;
    out = single;
    return true;
}

bool ParseLine(std::string_view line, TraceTick& tick, std::string& message) {
    std::string_view fields[3];
    std::size_t count = 0, pos = 0;
    for (;;) {
        const std::size_t comma = line.find(',', pos);
        const std::string_view field = line.substr(pos, comma == std::string_view::npos ? line.npos : comma - pos);
        // Fields beyond the third are counted but not stored, so the message can give the true
        // number: "1,2,3," is reported as 4 fields.
        if (count < 3) fields[count] = TrimBlanks(field);
        ++count;
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    if (count != 3) {
        message = "expected 3 fields clock,acline,percent, found " + std::to_string(count);
        return false;
    }
    static const char* const names[3] = {"clock", "acline", "percent"};
    // Empty fields are looked for before any field is parsed, so "x,,5" is reported as a missing
    // acline and not as a bad clock.
    for (std::size_t i = 0; i < 3; ++i)
        if (fields[i].empty()) {
            message = std::string(names[i]) + " is missing";
            return false;
        }
    // Stops at the first bad field, whose message is the one kept. The fields before it are
    // already in `tick`, so a tick from a refused line must not be used.
    return ParseClock(fields[0], tick.clock, message) && ParseByte("acline", fields[1], tick.acLine, message) &&
           ParseByte("percent", fields[2], tick.percent, message);
}

}  // namespace

TraceLine ParseTraceLine(std::string_view line, TraceTick& tick, std::string& message) {
    line = WithoutCR(line);
    // Only a '#' in the first column starts a comment; after a blank it is parsed as a tick line
    // and refused. A skipped line leaves `tick` and `message` untouched.
    if (line.empty() || line.front() == '#' || IsBlank(line)) return TraceLine::Skipped;
    tick = TraceTick{};
    return ParseLine(line, tick, message) ? TraceLine::Tick : TraceLine::Bad;
}

// Gives up with 0 at the first thing out of the ordinary, be it a blank, a comment or a value out
// of range, and then leaves `tick` unchanged.
std::size_t ParsePlainTickLine(std::string_view text, TraceTick& tick) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    // One comparison covers both ends: a character below '0' wraps round, as '/' does to 255. The
    // bound on `p` comes first because the text need not end in a terminator.
    const auto digit = [&] { return p < end && static_cast<unsigned char>(*p - '0') < 10; };
    std::int64_t numerator = 0, scale = 1;
    const char* start = p;
    // Reads one digit more than is allowed, so that a sixth is noticed and refused while the
    // numerator stays small. The fraction and the two bytes are read the same way.
    while (digit() && p - start < 6)
        numerator = numerator * 10 + (*p++ - '0');
    if (p == start || p - start > 5 || numerator >= kSecondsPerDay) return 0;
    if (p < end && *p == '.') {
        start = ++p;
        while (digit() && p - start < 7) {
            numerator = numerator * 10 + (*p++ - '0');
            scale *= 10;
        }
        if (p == start || p - start > 6) return 0;
    }
    unsigned byte[2] = {0, 0};
    for (unsigned& value : byte) {
        if (p == end || *p++ != ',') return 0;
        start = p;
        while (digit() && p - start < 4)
            value = value * 10 + static_cast<unsigned>(*p++ - '0');
        if (p == start || p - start > 3 || value > 255) return 0;
    }
    if (p < end && *p == '\r') ++p;
    // A last line without LF is left to ParseTraceLine, because this function cannot tell whether
    // more of the line is to come.
    if (p == end || *p != '\n') return 0;
    // As ParseClock converts the short forms.
    tick.clock = static_cast<float>(static_cast<double>(numerator) / static_cast<double>(scale));
    tick.acLine = static_cast<std::uint8_t>(byte[0]);
    tick.percent = static_cast<std::uint8_t>(byte[1]);
    return static_cast<std::size_t>(p + 1 - begin);
}

bool ParseTrace(std::string_view text, std::vector<TraceTick>& ticks, TraceError& error) {
    ticks.clear();
    // Only a guess to save reallocations, at 12 bytes a line as in "43200,1,100" with its LF;
    // shorter lines just make the vector grow.
    ticks.reserve(text.size() / 12 + 1);
    std::size_t number = 0;
    while (!text.empty()) {
        // Skipped lines count too, so the number in an error is the line's place in the text.
        ++number;
        TraceTick tick;
        if (const std::size_t taken = ParsePlainTickLine(text, tick)) {
            ticks.push_back(tick);
            text.remove_prefix(taken);
            continue;
        }
        const std::size_t lf = text.find('\n');
        const std::string_view line = text.substr(0, lf);
        // `line` stays valid, since only the view moves and the characters belong to the caller.
        // Without a further LF the rest of the text is the last line.
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        switch (ParseTraceLine(line, tick, error.message)) {
            case TraceLine::Tick: ticks.push_back(tick); break;
            case TraceLine::Skipped: break;
            case TraceLine::Bad: error.line = number; return false;
        }
    }
    return true;
}

std::string FormatTraceTick(const TraceTick& tick) {
    constexpr float kDay = 86400.0f;
    float clock = tick.clock;
    if (!(clock >= 0)) clock = 0;  // NaN too
    // The neighbour below is 86399.9921875, which is written as 86399.99 and reads back as the
    // same float.
    if (clock >= kDay) clock = std::nextafter(kDay, 0.0f);
    // Fixed notation at its shortest; the smallest single-precision values
    // take some 50 digits after the point.
    char text[128];
    // Fixed notation is needed because ParseClock refuses exponents, which the general form would
    // use for very small clocks.
    char* end = std::to_chars(text, text + sizeof text, clock, std::chars_format::fixed).ptr;
    std::string line(text, end);
    line += ',';
    // std::to_string takes the byte as an int, so 65 is written as "65" and not as a character.
    line += std::to_string(tick.acLine);
    line += ',';
    line += std::to_string(tick.percent);
    line += '\n';
    return line;
}

}  // namespace kelvo
