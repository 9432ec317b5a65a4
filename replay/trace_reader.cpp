/*
 * Hands out ticks one call at a time, trying a fast parse on the raw buffer first and falling back
 * to the line reader and the full line parser, whose failures end up in the message.
 */
#include "replay/trace_reader.h"

namespace kelvo {

TraceReader::Result TraceReader::Next(TraceTick& tick, std::string& message) {
    std::string what;
    for (;;) {
        // Most lines are plain digits, read in one pass where they lie.
        if (const std::size_t taken = ParsePlainTickLine(lines_.Buffered(), tick)) {
            // Without this the next call would parse the same bytes and return the same tick
            // again.
            lines_.Consume(taken);
            return Result::Tick;
        }
        std::string_view line;
        switch (lines_.Next(line)) {
            case LineReader::Result::Line: break;
            case LineReader::Result::LongComment: continue;
            case LineReader::Result::End: return Result::End;
            case LineReader::Result::TooLong: message = lines_.TooLongMessage(); return Result::Bad;
            case LineReader::Result::ReadError: message = lines_.ReadErrorMessage(); return Result::Bad;
        }
        switch (ParseTraceLine(line, tick, what)) {
            case TraceLine::Tick: return Result::Tick;
            // A line without a tick is no result, so the loop moves on.
            case TraceLine::Skipped: continue;
            case TraceLine::Bad: message = lines_.Where(what); return Result::Bad;
        }
    }
}

}  // namespace kelvo
