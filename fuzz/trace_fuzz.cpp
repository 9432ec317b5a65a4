// kelvo-replay's trace parser against an independent reading of the trace
// format: every accepted line must say what the parser made of it, every
// refusal must name a real, bad line in one printable line of text, and a
// parsed trace written out again must read back the same.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "replay/trace.h"

namespace {

using kelvo::fuzz::Lines;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

std::string_view WithoutCR(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool IsDataLine(std::string_view line) {
    line = WithoutCR(line);
    return !Trim(line).empty() && line.front() != '#';
}

bool Digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A whole number of any length, as an exact value capped at 100000.
long Capped(std::string_view digits) {
    long v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        if (v > 100000) return 100001;
    }
    return v;
}

// What one data line must hold, by the format's own words.
struct Expected {
    bool valid = false;
    float clock = 0;
    unsigned acLine = 0, percent = 0;
};

Expected Read(std::string_view line) {
    Expected e;
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t comma = line.find(',', pos);
        fields.push_back(Trim(line.substr(pos, comma == std::string_view::npos ? line.npos : comma - pos)));
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    if (fields.size() != 3) return e;
    const std::string_view clock = fields[0];
    const std::size_t point = clock.find('.');
    const std::string_view whole = clock.substr(0, point);
    if (!Digits(whole)) return e;
    if (point != std::string_view::npos && !Digits(clock.substr(point + 1))) return e;
    if (Capped(whole) >= 86400) return e;
    if (!Digits(fields[1]) || !Digits(fields[2])) return e;
    e.acLine = static_cast<unsigned>(Capped(fields[1]));
    e.percent = static_cast<unsigned>(Capped(fields[2]));
    if (e.acLine > 255 || e.percent > 255) return e;
    // The nearest single-precision value of the decimal (0 below its range).
    const auto r = std::from_chars(clock.data(), clock.data() + clock.size(), e.clock);
    if (r.ec == std::errc::result_out_of_range)
        e.clock = 0;
    else if (r.ec != std::errc() || r.ptr != clock.data() + clock.size())
        return e;
    e.valid = true;
    return e;
}

bool Printable(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> lines = Lines(text);

    // The one-pass reading of plain lines gives what the full parser does.
    for (std::string_view line : lines) {
        const std::string withEnd = std::string(line) + '\n';
        kelvo::TraceTick plain{}, full{};
        std::string message;
        if (kelvo::ParsePlainTickLine(withEnd, plain) == 0) continue;
        KELVO_FUZZ_CHECK(kelvo::ParseTraceLine(line, full, message) == kelvo::TraceLine::Tick);
        KELVO_FUZZ_CHECK(plain.clock == full.clock && plain.acLine == full.acLine && plain.percent == full.percent);
    }

    std::vector<kelvo::TraceTick> ticks;
    kelvo::TraceError error;
    const bool ok = kelvo::ParseTrace(text, ticks, error);

    if (!ok) {
        KELVO_FUZZ_CHECK(error.line >= 1 && error.line <= lines.size());
        KELVO_FUZZ_CHECK(!error.message.empty() && Printable(error.message));
        const std::string_view bad = lines[error.line - 1];
        KELVO_FUZZ_CHECK(IsDataLine(bad));
        KELVO_FUZZ_CHECK(!Read(WithoutCR(bad)).valid);
        // Every line before it was fine.
        for (std::size_t i = 0; i + 1 < error.line; ++i)
            KELVO_FUZZ_CHECK(!IsDataLine(lines[i]) || Read(WithoutCR(lines[i])).valid);
        return 0;
    }

    std::size_t next = 0;
    for (std::string_view line : lines) {
        if (!IsDataLine(line)) continue;
        const Expected e = Read(WithoutCR(line));
        KELVO_FUZZ_CHECK(e.valid);
        KELVO_FUZZ_CHECK(next < ticks.size());
        const kelvo::TraceTick& t = ticks[next++];
        KELVO_FUZZ_CHECK(t.clock == e.clock);
        KELVO_FUZZ_CHECK(t.clock >= 0 && t.clock <= 86400);
        KELVO_FUZZ_CHECK(t.acLine == e.acLine && t.percent == e.percent);
    }
    KELVO_FUZZ_CHECK(next == ticks.size());

    // Written out again in the shortest plain decimal that reads back, a
    // trace reads back bit for bit (a clock that rounded up to 86400 cannot
    // be written as a clock below 86400, so such a trace is left out).
    std::string again;
    bool writable = true;
    for (const kelvo::TraceTick& t : ticks) {
        char buf[128];
        const auto r = std::to_chars(buf, buf + sizeof buf, t.clock, std::chars_format::fixed);
        KELVO_FUZZ_CHECK(r.ec == std::errc());
        again.append(buf, r.ptr);
        again += ',' + std::to_string(t.acLine) + ',' + std::to_string(t.percent) + '\n';
        if (t.clock >= 86400) writable = false;
    }
    if (writable) {
        std::vector<kelvo::TraceTick> back;
        KELVO_FUZZ_CHECK(kelvo::ParseTrace(again, back, error));
        KELVO_FUZZ_CHECK(back.size() == ticks.size());
        for (std::size_t i = 0; i < back.size(); ++i)
            KELVO_FUZZ_CHECK(back[i].clock == ticks[i].clock && back[i].acLine == ticks[i].acLine &&
                             back[i].percent == ticks[i].percent);
    }
    return 0;
}
