#include "platform/os_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kelvo::os {

bool IsPathSeparator(char c) { return c == '/'; }

std::size_t LastPathSeparator(std::string_view path) { return path.find_last_of('/'); }

PathKind KindOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return PathKind::Missing;
    if (S_ISREG(st.st_mode)) return PathKind::File;
    if (S_ISLNK(st.st_mode)) return PathKind::Link;
    if (S_ISDIR(st.st_mode)) return PathKind::Directory;
    return PathKind::Other;
}

int OpenForWrite(const std::string& path, bool truncate, Access access) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (truncate ? O_TRUNC : O_APPEND),
                  access == Access::OwnerOnly ? 0600 : 0666);
}

int OpenForRead(const std::string& path, bool mayBlock) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (mayBlock ? 0 : O_NONBLOCK));
}

std::int64_t RegularFileSize(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

long WriteSome(int fd, const char* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

long ReadSome(int fd, char* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

bool TruncateTo(int fd, std::int64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }

int CloseFile(int fd) {
    // After EINTR the descriptor is gone on Linux: not an error for the caller.
    if (::close(fd) != 0 && errno != EINTR) return -1;
    return 0;
}

int RemoveFile(const std::string& path) { return ::unlink(path.c_str()); }

bool MakeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    return errno == EEXIST && KindOf(path) == PathKind::Directory;
}

bool RenameOnto(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

int ProcessId() { return static_cast<int>(::getpid()); }

void UseBinaryStdio() {}

}  // namespace kelvo::os
