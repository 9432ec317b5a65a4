/*
 * Splits a descriptor's bytes or a caller's text into lines, handing out views into the buffer
 * where it can. Open or OpenText sets the source, then Next moves through the window between
 * begin_ and filled_. Fill overwrites the whole buffer, so Next calls it only once that window is
 * used up. A line that straddles two blocks is pieced together in line_.
 */
#include "replay/line_reader.h"

#include <cerrno>
#include <cstring>

#include "platform/os_files.h"

namespace kelvo {

LineReader::~LineReader() {
    // Standard input is only borrowed, so it stays open.
    if (ownFd_) os::CloseFile(fd_);
}

bool LineReader::Open(const std::string& path, std::string& message) {
    name_ = path;
    if (path == "-") {
        fd_ = 0;
    } else {
        // A pipe given as the input is waited for.
        fd_ = os::OpenForRead(path, true);
        ownFd_ = fd_ >= 0;
    }
    if (fd_ < 0) {
        message = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    // Standard input may be a file part read already: the text starts here.
    start_ = os::RegularFileSize(fd_) >= 0 ? os::FileOffset(fd_) : -1;
    storage_ = std::make_unique<std::array<char, 1 << 16>>();
    data_ = storage_->data();
    return true;
}

void LineReader::OpenText(std::string_view text, const std::string& name) {
    name_ = name;
    data_ = text.data();
    begin_ = 0;
    filled_ = text.size();
    // With end_ set from the start, Next never calls Fill on memory text.
    end_ = true;
}

bool LineReader::Fill() {
    if (!storage_) {
        end_ = true;
        return false;
    }
    const long n = os::ReadSome(fd_, storage_->data(), storage_->size());
    if (n <= 0) {
        end_ = true;
        if (n < 0) readErrno_ = errno;
        return false;
    }
    begin_ = 0;
    filled_ = static_cast<std::size_t>(n);
    return true;
}

LineReader::Result LineReader::Next(std::string_view& line) {
    // Most lines lie whole in the buffer: they are handed over where they are.
    if (begin_ < filled_) {
        const std::string_view rest = Buffered();
        const std::size_t lf = rest.find('\n');
        if (lf != std::string_view::npos && lf <= kMaxLineBytes + 1) {  // + 1: a CR before the LF
            begin_ += lf + 1;
            ++lineNumber_;
            line = rest.substr(0, lf);
            return Result::Line;
        }
    }
    // Reached when the buffer holds no LF, or one too far off: only here is a long comment told
    // from a refused line.
    line_.clear();
    bool any = false, comment = false, tooLong = false, complete = false;
    while (!complete) {
        if (begin_ == filled_ && (end_ || !Fill())) break;
        const std::string_view rest = Buffered();
        const std::size_t lf = rest.find('\n');
        const std::string_view piece = rest.substr(0, lf);
        begin_ += lf == std::string_view::npos ? rest.size() : lf + 1;
        complete = lf != std::string_view::npos;
        if (!any && !piece.empty() && piece.front() == '#') comment = true;
        any = true;
        if (tooLong) continue;  // a comment, skipped whatever its length
        // With 10 bytes held, a piece of 4087 still fits (4097 in all); one of 4088 does not.
        if (line_.size() + piece.size() > kMaxLineBytes + 1) {
            tooLong = true;
            if (!comment) {
                ++lineNumber_;
                return Result::TooLong;
            }
            continue;
        }
        line_.append(piece);
    }
    // A failed read wins over the partial line gathered before it, and is reported again on later
    // calls until a Rewind.
    if (readErrno_ != 0) return Result::ReadError;
    // Text after the last LF still counts as a line; an input ending in LF gives no extra empty
    // one.
    if (!any) return Result::End;
    ++lineNumber_;
    if (tooLong) return Result::LongComment;
    line = line_;
    return Result::Line;
}

std::string LineReader::Where(const std::string& what) const {
    return name_ + ":" + std::to_string(lineNumber_) + ": " + what;
}

std::string LineReader::TooLongMessage() const {
    return Where("line longer than " + std::to_string(kMaxLineBytes) + " bytes");
}

std::string LineReader::ReadErrorMessage() const { return "cannot read " + name_ + ": " + std::strerror(readErrno_); }

bool LineReader::CanRewind() const { return start_ >= 0; }

bool LineReader::Rewind() {
    if (start_ < 0 || !os::SeekFile(fd_, start_)) return false;
    // The buffered bytes belong to the old position and must go with it.
    begin_ = filled_ = 0;
    end_ = false;
    readErrno_ = 0;
    lineNumber_ = 0;
    return true;
}

bool LineReader::Reads(const std::string& path) const { return fd_ >= 0 && os::SameFile(fd_, path); }

}  // namespace kelvo
