#include "replay/trace_reader.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/os_files.h"

namespace kelvo {

TraceReader::~TraceReader() {
    if (ownFd_) os::CloseFile(fd_);
}

bool TraceReader::Open(const std::string& path, std::string& message) {
    name_ = path;
    if (path == "-") {
        fd_ = 0;
    } else {
        // A pipe given as the trace is waited for.
        fd_ = os::OpenForRead(path, true);
        ownFd_ = fd_ >= 0;
    }
    if (fd_ < 0) {
        message = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    // Standard input may be a file part read already: the trace starts here.
    start_ = os::RegularFileSize(fd_) >= 0 ? os::FileOffset(fd_) : -1;
    return true;
}

bool TraceReader::Fill() {
    const long n = os::ReadSome(fd_, buffer_.data(), buffer_.size());
    if (n <= 0) {
        end_ = true;
        if (n < 0) readErrno_ = errno;
        return false;
    }
    begin_ = 0;
    filled_ = static_cast<std::size_t>(n);
    return true;
}

TraceReader::Result TraceReader::Refuse(const std::string& what, std::string& message) const {
    message = name_ + ":" + std::to_string(lineNumber_) + ": " + what;
    return Result::Bad;
}

TraceReader::Result TraceReader::Next(TraceTick& tick, std::string& message) {
    std::string what;
    for (;;) {
        // Most lines lie whole in the buffer: they are parsed where they
        // are, and most are plain digits, read in one pass.
        if (begin_ < filled_) {
            if (const std::size_t taken =
                    ParsePlainTickLine(std::string_view(buffer_.data() + begin_, filled_ - begin_), tick)) {
                begin_ += taken;
                ++lineNumber_;
                return Result::Tick;
            }
            const std::string_view rest(buffer_.data() + begin_, filled_ - begin_);
            const std::size_t lf = rest.find('\n');
            if (lf != std::string_view::npos && lf <= kMaxLineBytes + 1) {
                begin_ += lf + 1;
                ++lineNumber_;
                switch (ParseTraceLine(rest.substr(0, lf), tick, what)) {
                    case TraceLine::Tick: return Result::Tick;
                    case TraceLine::Skipped: continue;
                    case TraceLine::Bad: return Refuse(what, message);
                }
            }
        }
        line_.clear();
        bool comment = false, complete = false;
        while (!complete) {
            if (begin_ == filled_ && (end_ || !Fill())) break;
            const std::string_view rest(buffer_.data() + begin_, filled_ - begin_);
            const std::size_t lf = rest.find('\n');
            const std::string_view piece = rest.substr(0, lf);
            begin_ += lf == std::string_view::npos ? rest.size() : lf + 1;
            complete = lf != std::string_view::npos;
            if (line_.empty() && !piece.empty() && piece.front() == '#') comment = true;
            if (comment) continue;                                  // skipped whatever its length
            if (line_.size() + piece.size() > kMaxLineBytes + 1) {  // + 1: a CR before the LF
                ++lineNumber_;
                return Refuse("line longer than " + std::to_string(kMaxLineBytes) + " bytes", message);
            }
            line_.append(piece);
        }
        if (readErrno_ != 0) {
            message = "cannot read " + name_ + ": " + std::strerror(readErrno_);
            return Result::Bad;
        }
        if (!complete && line_.empty() && !comment) return Result::End;
        ++lineNumber_;
        switch (ParseTraceLine(line_, tick, what)) {
            case TraceLine::Tick: return Result::Tick;
            case TraceLine::Skipped: break;
            case TraceLine::Bad: return Refuse(what, message);
        }
        if (!complete) return Result::End;
    }
}

bool TraceReader::CanRewind() const { return start_ >= 0; }

bool TraceReader::Rewind() {
    if (start_ < 0 || !os::SeekFile(fd_, start_)) return false;
    begin_ = filled_ = 0;
    end_ = false;
    readErrno_ = 0;
    lineNumber_ = 0;
    return true;
}

bool TraceReader::Reads(const std::string& path) const { return os::SameFile(fd_, path); }

}  // namespace kelvo
