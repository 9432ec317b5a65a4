/*
 * Implements the program's file, path and process helpers for Windows, mostly on the C runtime's
 * descriptors, with Win32 calls where the runtime falls short. A descriptor from one of the open
 * functions goes through the read, write, seek and size helpers and ends in CloseFile.
 * ReplaceWholeFile chains several of them to swap in a file's new contents by way of a temporary
 * file. Arguments rebuilds the command line as UTF-8.
 */
#include "platform/os_files.h"

#include <windows.h>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace kelvo::os {

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

std::size_t LastPathSeparator(std::string_view path) { return path.find_last_of("/\\"); }

// The order of the tests decides: a junction carries both the reparse-point and the directory
// attribute and must come out as Link, not Directory. Whatever keeps the attributes from being
// read counts as Missing.
PathKind KindOf(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
    return PathKind::File;
}

// A profile folder is the user's own already: no access list of our own.
int OpenForWrite(const std::string& path, bool truncate, Access) {
    // Binary: the log's CR LF would otherwise become CR CR LF.
    return ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT | (truncate ? _O_TRUNC : _O_APPEND),
                   _S_IREAD | _S_IWRITE);
}

int OpenForRead(const std::string& path, bool) { return ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

// -1 stands for a failed query and for anything but a regular file, so 0 means a file that is
// really empty.
std::int64_t RegularFileSize(int fd) {
    struct _stat64 st {};
    if (::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return -1;
    return st.st_size;
}

long WriteSome(int fd, const char* data, std::size_t size) {
    // _write takes an unsigned int and returns an int, so a call is capped at 1 GiB. Of a 3 GiB
    // buffer the first call writes 1 GiB at most, and the caller goes on from the returned count.
    const unsigned int chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned int>(size);
    return ::_write(fd, data, chunk);
}

long ReadSome(int fd, char* data, std::size_t size) {
    const unsigned int chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned int>(size);
    return ::_read(fd, data, chunk);
}

bool TruncateTo(int fd, std::int64_t size) { return ::_chsize_s(fd, size) == 0; }

std::int64_t FileOffset(int fd) { return ::_lseeki64(fd, 0, SEEK_CUR); }

bool SeekFile(int fd, std::int64_t offset) { return ::_lseeki64(fd, offset, SEEK_SET) == offset; }

// Compares volume serial number and file index, so two spellings of one path match, and a path
// that now names a new file does not. The first handle still belongs to fd; only the second is
// closed here.
bool SameFile(int fd, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION open{}, named{};
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &open)) return false;
    // Access 0 asks for no more than the file's attributes, and the backup flag lets a folder be
    // opened as well.
    const HANDLE other = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (other == INVALID_HANDLE_VALUE) return false;
    const bool read = ::GetFileInformationByHandle(other, &named);
    ::CloseHandle(other);
    return read && open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
           open.nFileIndexHigh == named.nFileIndexHigh && open.nFileIndexLow == named.nFileIndexLow;
}

int CloseFile(int fd) { return ::_close(fd); }

int RemoveFile(const std::string& path) { return ::_unlink(path.c_str()); }

bool MakeDirectory(const std::string& path) {
    if (::_mkdir(path.c_str()) == 0) return true;
    // A drive ("C:") or an existing folder.
    return KindOf(path) == PathKind::Directory;
}

bool RenameOnto(const std::string& from, const std::string& to) {
    // rename() refuses an existing target here.
    if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    // MoveFileExA leaves errno alone, so a caller that reads it gets EACCES whatever the cause
    // was.
    errno = EACCES;
    return false;
}

// Links are rare in a profile folder and not followed here.
std::string FollowLinks(const std::string& path) { return path; }

// The temporary file lies beside the target, so the rename stays on one volume and the old text
// remains until the new one is complete. The process id keeps two processes from sharing a
// temporary file.
bool ReplaceWholeFile(const std::string& path, std::string_view text) {
    const std::string temp = path + ".tmp" + std::to_string(ProcessId());
    const int fd = OpenForWrite(temp, true, Access::OwnerOnly);
    if (fd < 0) return false;
    bool ok = true;
    ok = ok && WriteAll(fd, text);
    // On disk before the rename, or a power cut could leave the new name with unwritten contents.
    ok = ok && ::_commit(fd) == 0;
    // Closed even after a failed write, and before the rename, which an open descriptor would
    // block.
    if (CloseFile(fd) != 0) ok = false;
    if (!ok || !RenameOnto(temp, path)) {
        RemoveFile(temp);
        return false;
    }
    return true;
}

int ProcessId() { return ::_getpid(); }

std::string_view NativeLineEnd() { return "\r\n"; }

void UseBinaryStdio() {
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

Arguments::Arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        values_.assign(argv, argv + argc);
    } else {
        for (int i = 0; i < count; ++i) {
            // n counts the terminating null: "abc" gives 4, and the string gets 3 characters. An
            // empty argument gives 1 and skips the second call.
            const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            std::string value(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
            if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, value.data(), n, nullptr, nullptr);
            values_.push_back(std::move(value));
        }
        ::LocalFree(wide);
    }
    // Pointers are taken once values_ is complete, since its growth would move the strings. The
    // null at the end matches argv's convention.
    for (std::string& v : values_)
        pointers_.push_back(v.data());
    pointers_.push_back(nullptr);
}

}  // namespace kelvo::os
