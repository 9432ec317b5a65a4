// The trace format of kelvo-replay: one tick a line, "clock,acline,percent".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

struct TraceTick {
    float clock;           // seconds since local midnight
    std::uint8_t acLine;   // 0..255
    std::uint8_t percent;  // 0..255
};

struct TraceError {
    std::size_t line = 0;  // 1-based
    std::string message;   // e.g. "percent 300 is out of range 0..255"
};

enum class TraceLine { Tick, Skipped, Bad };

// One line, without its LF: a tick, a line to skip (blank, or a comment
// starting with '#'), or a line that does not fit, with the message.
TraceLine ParseTraceLine(std::string_view line, TraceTick& tick, std::string& message);

// The common form of a tick line, "clock,acline,percent" in plain digits
// (a clock of at most 5 whole and 6 fractional digits, whole numbers of at
// most 3) ending in LF or CR LF, read from `text` in one pass. Returns the
// bytes taken, LF included, with the tick exactly as ParseTraceLine gives
// it; 0 when the line is not in that form or does not end within `text`:
// ParseTraceLine then decides it.
std::size_t ParsePlainTickLine(std::string_view text, TraceTick& tick);

// One tick as a trace line, "clock,acline,percent\n", the clock in as few
// digits as give the same single-precision value back. A clock of 86400
// or more (single precision rounds the last 4 ms of a day up to 86400) is
// written as the largest value below it, which the tick stamps as 86400
// all the same.
std::string FormatTraceTick(const TraceTick& tick);

// Parses a whole trace. Returns false and fills `error` at the first line
// that does not fit; `ticks` is then incomplete.
bool ParseTrace(std::string_view text, std::vector<TraceTick>& ticks, TraceError& error);

}  // namespace kelvo
