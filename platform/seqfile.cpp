#include "platform/seqfile.h"

#include "platform/os_files.h"
#include "platform/text_lines.h"

#include <cerrno>
#include <charconv>
#include <string>

namespace kelvo {

namespace {

// The parent folder of `path` exists (or the path has none).
bool ParentExists(const std::string& path) {
    const std::size_t slash = os::LastPathSeparator(path);
    if (slash == std::string::npos || slash == 0) return true;
    return os::KindOf(path.substr(0, slash)) == os::PathKind::Directory;
}

void AppendItems(std::initializer_list<FileItem> items, CodePage cp, std::string& line) {
    bool first = true;
    for (const FileItem& item : items) {
        if (!first) line += ',';
        first = false;
        if (item.isText) {
            line += '"';
            // A line break inside a field would end the line there and make
            // the rest a line of its own: no reader could split the file.
            if (item.text.find_first_of("\r\n") != std::string_view::npos)
                line += ToAnsi(LineBreaksAsSpaces(item.text), cp);
            else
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
#ifdef ETXTBSY
        case ETXTBSY:
#endif
            return err::kPermissionDenied;
        case ENOSPC:
#ifdef EDQUOT  // no disk quotas on every system
        case EDQUOT:
#endif
        case EFBIG: return err::kDiskFull;
        case EMFILE:
        case ENFILE: return err::kTooManyFiles;
        case EISDIR:
#ifdef ELOOP
        case ELOOP:
#endif
        case EBUSY: return err::kPathFileAccess;
        case ENAMETOOLONG:
        case EBADF:
        case EINVAL: return err::kBadFileNameOrNumber;
        default: return err::kDeviceIO;
    }
}

SequentialFiles::~SequentialFiles() {
    for (int& fd : fds_)
        if (fd >= 0) os::CloseFile(fd);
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
    // Deletes files (and links) only: a log named after a folder, a device
    // such as /dev/null or a pipe must not take them away.
    const os::PathKind kind = os::KindOf(name);
    if (kind == os::PathKind::Directory || kind == os::PathKind::Other) {
        errors_.Raise(err::kPathFileAccess);
        return;
    }
    if (os::RemoveFile(name) != 0) errors_.Raise(ErrorNumberFromErrno(errno, false));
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
    const int fd = os::OpenForWrite(name, mode == OpenMode::Output);
    if (fd < 0) {
        const int e = errno;
        // Some systems refuse a folder as "access denied"; it is the same
        // path/file access error everywhere.
        if (os::KindOf(name) == os::PathKind::Directory)
            errors_.Raise(err::kPathFileAccess);
        else
            errors_.Raise(e == ENOENT && ParentExists(name) ? err::kFileNotFound : ErrorNumberFromErrno(e, true));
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
    const std::int64_t before = os::RegularFileSize(*slot);
    std::size_t done = 0;
    while (done < line_.size()) {
        const long n = os::WriteSome(*slot, line_.data() + done, line_.size() - done);
        if (n < 0) {
            const int e = errno;
            if (done > 0 && before >= 0) (void)os::TruncateTo(*slot, before);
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
    if (os::CloseFile(fd) != 0) errors_.Raise(ErrorNumberFromErrno(errno, false));
}

std::string SequentialFiles::FormatLine(std::initializer_list<FileItem> items, CodePage cp) {
    std::string line;
    AppendItems(items, cp, line);
    return line;
}

}  // namespace kelvo
