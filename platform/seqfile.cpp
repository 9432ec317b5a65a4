#include "platform/seqfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

namespace kelvo {

namespace {

// The parent folder of `path` exists (or the path has none).
bool ParentExists(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return true;
    struct stat st {};
    return ::stat(path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void AppendItems(std::initializer_list<FileItem> items, CodePage cp, std::string& line) {
    bool first = true;
    for (const FileItem& item : items) {
        if (!first) line += ',';
        first = false;
        if (item.isText) {
            line += '"';
            line += ToAnsi(item.text, cp);
            line += '"';
        } else {
            char buf[24];
            const auto r = std::to_chars(buf, buf + sizeof buf, item.number);
            line.append(buf, r.ptr);
        }
    }
    line += "\r\n";
}

}  // namespace

int ErrorNumberFromErrno(int e, bool opening) {
    switch (e) {
        case ENOENT: return opening ? err::kPathNotFound : err::kFileNotFound;
        case ENOTDIR: return err::kPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY: return err::kPermissionDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return err::kDiskFull;
        case EMFILE:
        case ENFILE: return err::kTooManyFiles;
        case EISDIR:
        case ELOOP:
        case EBUSY: return err::kPathFileAccess;
        case ENAMETOOLONG:
        case EBADF:
        case EINVAL: return err::kBadFileNameOrNumber;
        default: return err::kDeviceIO;
    }
}

SequentialFiles::~SequentialFiles() {
    for (int& fd : fds_)
        if (fd >= 0) ::close(fd);
}

int* SequentialFiles::Slot(int fileNumber) {
    if (fileNumber < 1 || fileNumber > kMaxFiles) return nullptr;
    return &fds_[static_cast<std::size_t>(fileNumber - 1)];
}

int SequentialFiles::FreeFile() {
    for (int n = 1; n <= kMaxFiles; ++n)
        if (*Slot(n) < 0) return n;
    errors_.Raise(err::kTooManyFiles);
    return 0;
}

void SequentialFiles::Kill(std::string_view path) {
    const std::string name = ToAnsi(path, codePage_);
    if (name.empty()) {
        errors_.Raise(err::kBadFileNameOrNumber);
        return;
    }
    struct stat st {};
    // Deletes files (and links) only: a log named after a folder, a device
    // such as /dev/null or a pipe must not take them away.
    if (::lstat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        errors_.Raise(err::kPathFileAccess);
        return;
    }
    if (::unlink(name.c_str()) != 0) errors_.Raise(ErrorNumberFromErrno(errno, false));
}

void SequentialFiles::Open(int fileNumber, std::string_view path, OpenMode mode) {
    int* slot = Slot(fileNumber);
    if (slot == nullptr) {
        errors_.Raise(err::kBadFileNameOrNumber);
        return;
    }
    if (*slot >= 0) {
        errors_.Raise(err::kFileAlreadyOpen);
        return;
    }
    const std::string name = ToAnsi(path, codePage_);
    if (name.empty() || name.find('\0') != std::string::npos) {
        errors_.Raise(err::kBadFileNameOrNumber);
        return;
    }
    // Non-blocking, so that a pipe nobody reads fails at once instead of
    // holding up the tick; regular files are not affected by it. A link in
    // the file's own place is not followed: in a folder shared with others,
    // a link planted between two lines would send them into someone else's
    // file (the log's start deletes a link of that name, and then makes a
    // plain file there).
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW |
                      (mode == OpenMode::Output ? O_TRUNC : O_APPEND);
    const int fd = ::open(name.c_str(), flags, 0666);
    if (fd < 0) {
        const int e = errno;
        errors_.Raise(e == ENOENT && ParentExists(name) ? err::kFileNotFound
                                                        : ErrorNumberFromErrno(e, true));
        return;
    }
    *slot = fd;
}

void SequentialFiles::WriteLine(int fileNumber, std::initializer_list<FileItem> items) {
    int* slot = Slot(fileNumber);
    if (slot == nullptr || *slot < 0) {
        errors_.Raise(err::kBadFileNameOrNumber);
        return;
    }
    line_.clear();
    AppendItems(items, codePage_, line_);
    // One write call per line: an appended line lands whole or not at all
    // as far as the file system allows. When a full disk takes only part
    // of it, that part is cut off again, so the file never holds half a line.
    struct stat before {};
    const bool sized = ::fstat(*slot, &before) == 0 && S_ISREG(before.st_mode);
    std::size_t done = 0;
    while (done < line_.size()) {
        const ssize_t n = ::write(*slot, line_.data() + done, line_.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            if (done > 0 && sized) (void)::ftruncate(*slot, before.st_size);
            errors_.Raise(ErrorNumberFromErrno(e, false));
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

void SequentialFiles::Close(int fileNumber) {
    int* slot = Slot(fileNumber);
    if (slot == nullptr || *slot < 0) {
        errors_.Raise(err::kBadFileNameOrNumber);
        return;
    }
    const int fd = *slot;
    *slot = -1;
    if (::close(fd) != 0 && errno != EINTR) errors_.Raise(ErrorNumberFromErrno(errno, false));
}

std::string SequentialFiles::FormatLine(std::initializer_list<FileItem> items, CodePage cp) {
    std::string line;
    AppendItems(items, cp, line);
    return line;
}

}  // namespace kelvo
