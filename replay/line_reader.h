// Text read a line at a time from a file, standard input ("-") or memory,
// in a buffer of fixed size: endless or binary input (/dev/zero,
// /dev/urandom) is refused at its first long line instead of being read
// whole. The trace reader and kelvo-chart read through it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kelvo {

class LineReader {
public:
    // Longer lines are refused, but for comments (a line whose first byte
    // is '#'), which may be any length.
    static constexpr std::size_t kMaxLineBytes = 4096;

    enum class Result {
        Line,         // a line without its LF (a CR before it kept)
        LongComment,  // a comment line too long to hand over, skipped whole
        End,
        TooLong,    // LineNumber() names it
        ReadError,  // ReadErrorMessage() says why
    };

    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // False with "cannot read NAME: why" when it cannot be opened.
    bool Open(const std::string& path, std::string& message);
    // Reads `text`, which must outlive the reader, as the file `name`.
    void OpenText(std::string_view text, const std::string& name);

    // The line stays valid until the next call.
    Result Next(std::string_view& line);
    // For readers that take whole lines straight from the buffer: the bytes
    // read but not yet handed over, and the taking of `bytes` of them that
    // hold one whole line with its LF.
    std::string_view Buffered() const { return {data_ + begin_, filled_ - begin_}; }
    void Consume(std::size_t bytes) {
        begin_ += bytes;
        ++lineNumber_;
    }

    const std::string& Name() const { return name_; }
    std::size_t LineNumber() const { return lineNumber_; }
    // "NAME:LINE: what"
    std::string Where(const std::string& what) const;
    std::string TooLongMessage() const;
    std::string ReadErrorMessage() const;
    int ReadErrno() const { return readErrno_; }

    // A regular file can be read again from its start (standard input
    // redirected from one too); a pipe or a device cannot.
    bool CanRewind() const;
    bool Rewind();
    // `path` names the file being read.
    bool Reads(const std::string& path) const;
    // The file being read, for a comparison with another; -1 for memory.
    int Descriptor() const { return fd_; }

private:
    bool Fill();

    std::string name_;
    int fd_ = -1;
    std::int64_t start_ = -1;  // where a file's text starts; -1: not a file
    bool ownFd_ = false;
    bool end_ = false;
    int readErrno_ = 0;
    std::unique_ptr<std::array<char, 1 << 16>> storage_;
    const char* data_ = nullptr;
    std::size_t begin_ = 0, filled_ = 0;
    std::string line_;
    std::size_t lineNumber_ = 0;
};

}  // namespace kelvo
