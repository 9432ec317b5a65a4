// A trace read a line at a time from a file or standard input ("-"), in a
// buffer of fixed size: endless or binary input (/dev/zero, /dev/urandom)
// is refused at its first bad line instead of being read whole.
#pragma once

#include <string>

#include "replay/line_reader.h"
#include "replay/trace.h"

namespace kelvo {

class TraceReader {
public:
    // Longer lines are refused; a comment line may be any length.
    static constexpr std::size_t kMaxLineBytes = LineReader::kMaxLineBytes;

    enum class Result { Tick, End, Bad };

    // False with "cannot read NAME: why" when it cannot be opened.
    bool Open(const std::string& path, std::string& message) { return lines_.Open(path, message); }
    // The next tick, the end, or a line that does not fit, with the message
    // "NAME:LINE: what is wrong".
    Result Next(TraceTick& tick, std::string& message);
    // A regular file can be read again from its start (standard input
    // redirected from one too); a pipe or a device cannot.
    bool CanRewind() const { return lines_.CanRewind(); }
    bool Rewind() { return lines_.Rewind(); }
    // `path` names the file being read.
    bool Reads(const std::string& path) const { return lines_.Reads(path); }

private:
    LineReader lines_;
};

}  // namespace kelvo
