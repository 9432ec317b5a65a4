/*
 * Carries out the file calls the engine needs directly on POSIX system calls, passing failures on
 * as -1 or false and leaving errno for the caller. Opened files travel as plain descriptors, which
 * the caller owns and hands back to CloseFile. No state is kept between calls. ReplaceWholeFile is
 * the one long sequence: it builds a temporary file beside the target, forces it to disk and only
 * then renames it into place.
 */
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
    // A failed lstat counts as Missing whatever the cause, so a path behind an unsearchable folder
    // reads the same as one that does not exist.
    if (::lstat(path.c_str(), &st) != 0) return PathKind::Missing;
    if (S_ISREG(st.st_mode)) return PathKind::File;
    if (S_ISLNK(st.st_mode)) return PathKind::Link;
    if (S_ISDIR(st.st_mode)) return PathKind::Directory;
    return PathKind::Other;
}

int OpenForWrite(const std::string& path, bool truncate, Access access) {
    // Not through a link: in a folder shared with others, a link planted
    // in the file's place would send the writes into someone else's file.
    return ::open(path.c_str(),
                  O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | (truncate ? O_TRUNC : O_APPEND),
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

// May write less than size, which is why WriteAll loops. On a non-blocking pipe that is full it
// returns -1 with EAGAIN instead of waiting.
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

std::int64_t FileOffset(int fd) { return static_cast<std::int64_t>(::lseek(fd, 0, SEEK_CUR)); }

bool SeekFile(int fd, std::int64_t offset) {
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

bool SameFile(int fd, const std::string& path) {
    struct stat open {
    }, named{};
    // Device and inode together identify a file. stat follows links, so a path that reaches the
    // open file through a link matches too.
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

int CloseFile(int fd) {
    // After EINTR the descriptor is gone on Linux: not an error for the caller.
    if (::close(fd) != 0 && errno != EINTR) return -1;
    return 0;
}

int RemoveFile(const std::string& path) { return ::unlink(path.c_str()); }

bool MakeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    // EEXIST is also what a plain file in the way gives, hence the second look. KindOf does not
    // follow links, so a link to a folder yields false.
    return errno == EEXIST && KindOf(path) == PathKind::Directory;
}

bool RenameOnto(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

namespace {

// "a/b" gives "a", "/b" gives "/" and "b" gives ".".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string FollowLinks(const std::string& start) {
    std::string path = start;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        // readlink cuts a long target silently and adds no terminator, so a completely filled
        // buffer is treated as failure.
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return {};
        const std::string next(target, static_cast<std::size_t>(n));
        // A relative target counts from the link's own folder: "/a/b" pointing to "c" becomes
        // "/a/c".
        path = next.front() == '/' ? next : FolderOf(path) + "/" + next;
    }
    return {};
}

bool ReplaceWholeFile(const std::string& path, std::string_view text) {
    struct stat old {};
    const bool replacing = ::stat(path.c_str(), &old) == 0;
    std::string temp = path + ".tmpXXXXXX";
    // mkostemp writes the chosen name into temp, which the rename needs later. Sharing the
    // target's folder keeps both on one file system, as rename requires.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    if (replacing) {
        // Only root may give a file away; the group may still be kept.
        const bool giveAway = old.st_uid != ::geteuid() || old.st_gid != ::getegid();
        if (giveAway && ::fchown(fd, old.st_uid, old.st_gid) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            // Neither owner nor group could be kept: the new file is ours.
        }
        // Comes after fchown, which can clear the set-user-ID and set-group-ID bits.
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    }
    ok = ok && WriteAll(fd, text);
    // The contents must be on disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    ok = ok && ::fsync(fd) == 0;
    if (CloseFile(fd) != 0) ok = false;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    // The new name itself survives a power cut only once the folder is on disk.
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    return true;
}

int ProcessId() { return static_cast<int>(::getpid()); }

std::string_view NativeLineEnd() { return "\n"; }

void UseBinaryStdio() {}

// The pointers are taken once every string is in place, since growing values_ afterwards could
// move the characters they point to.
Arguments::Arguments(int argc, char** argv) : values_(argv, argv + argc) {
    for (std::string& v : values_)
        pointers_.push_back(v.data());
    pointers_.push_back(nullptr);
}

}  // namespace kelvo::os
