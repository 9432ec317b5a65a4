// The handful of file-system calls the engine's files need, one set per
// operating system (platform/posix/, platform/win32/), chosen by the build.
// Everything above this header is the same code on every system. Calls that
// fail return -1 (or false) with errno set, as the C library does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::os {

bool IsPathSeparator(char c);
// Position of the last folder separator of `path`, or npos.
std::size_t LastPathSeparator(std::string_view path);

enum class PathKind { Missing, File, Link, Directory, Other };
// What is at `path`, without following a link.
PathKind KindOf(const std::string& path);

// Files are opened for bytes as they are (no line-end translation), not
// inherited by child processes, and, where the system has it, non-blocking,
// so that a pipe nobody reads fails at once.
enum class Access { Everyone, OwnerOnly };  // of a file the open creates
// A link in the file's own place is not followed: the open fails (ELOOP).
int OpenForWrite(const std::string& path, bool truncate, Access access = Access::Everyone);  // else appends
// A reader that may wait (a pipe given as the trace) says so.
int OpenForRead(const std::string& path, bool mayBlock = false);
// The size of the open file when it is a regular file, else -1.
std::int64_t RegularFileSize(int fd);
// One write or read call, retried when a signal interrupted it.
long WriteSome(int fd, const char* data, std::size_t size);
long ReadSome(int fd, char* data, std::size_t size);
// All of text, in as many calls as it takes; false when one fails.
inline bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const long n = WriteSome(fd, text.data(), text.size());
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}
bool TruncateTo(int fd, std::int64_t size);
// Where an open regular file is read or written next, or -1; and a move
// back (or on) to such a place.
std::int64_t FileOffset(int fd);
bool SeekFile(int fd, std::int64_t offset);
// `path` names the open file `fd` (under this name or any other).
bool SameFile(int fd, const std::string& path);
int CloseFile(int fd);
int RemoveFile(const std::string& path);

// Creates one folder; true when a folder is there afterwards.
bool MakeDirectory(const std::string& path);
// Renames `from` onto `to`, replacing a file that is there.
bool RenameOnto(const std::string& from, const std::string& to);
// The file `path` names once links in its last part are followed (it need
// not exist yet); empty for a loop of links.
std::string FollowLinks(const std::string& path);
// Replaces the file at `path` with `text` so that a crash or a reader finds
// the old file or the new one whole, never a mixture: the new one is
// written and made durable beside it, with the old one's owner and mode
// (a new file: its owner's alone), then renamed onto it.
bool ReplaceWholeFile(const std::string& path, std::string_view text);
int ProcessId();
// How the system's own text files end their lines: LF, or CR LF on Windows.
std::string_view NativeLineEnd();

// Standard input, output and error carry bytes as they are.
void UseBinaryStdio();

// The command line in UTF-8, as main's argc and argv. Windows hands a
// narrow main its arguments in the ANSI code page; they are taken again
// from the wide command line there. Elsewhere argv is used as it is.
class Arguments {
public:
    Arguments(int argc, char** argv);
    int Count() const { return static_cast<int>(pointers_.size()) - 1; }
    char** Values() { return pointers_.data(); }

private:
    std::vector<std::string> values_;
    std::vector<char*> pointers_;  // ends with nullptr
};

}  // namespace kelvo::os
