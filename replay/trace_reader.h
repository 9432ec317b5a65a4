// A trace read a line at a time from a file or standard input ("-"), in a
// buffer of fixed size: endless or binary input (/dev/zero, /dev/urandom)
// is refused at its first bad line instead of being read whole.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "replay/trace.h"

namespace kelvo {

class TraceReader {
public:
    // Longer lines are refused; a comment line may be any length.
    static constexpr std::size_t kMaxLineBytes = 4096;

    enum class Result { Tick, End, Bad };

    TraceReader() = default;
    ~TraceReader();
    TraceReader(const TraceReader&) = delete;
    TraceReader& operator=(const TraceReader&) = delete;

    // False with "cannot read NAME: why" when it cannot be opened.
    bool Open(const std::string& path, std::string& message);
    // The next tick, the end, or a line that does not fit, with the message
    // "NAME:LINE: what is wrong".
    Result Next(TraceTick& tick, std::string& message);
    // A regular file can be read again from its start (standard input
    // redirected from one too); a pipe or a device cannot.
    bool CanRewind() const;
    bool Rewind();
    // `path` names the file being read.
    bool Reads(const std::string& path) const;

private:
    bool Fill();
    Result Refuse(const std::string& what, std::string& message) const;

    std::string name_;
    int fd_ = -1;
    std::int64_t start_ = -1;  // where a file's trace starts; -1: not a file
    bool ownFd_ = false;
    bool end_ = false;
    int readErrno_ = 0;
    std::array<char, 1 << 16> buffer_{};
    std::size_t begin_ = 0, filled_ = 0;
    std::string line_;
    std::size_t lineNumber_ = 0;
};

}  // namespace kelvo
