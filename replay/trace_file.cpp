#include "replay/trace_file.h"

#include "platform/os_files.h"

#include <cerrno>
#include <cstring>

namespace kelvo {

namespace {

bool ReadAll(int fd, std::string& out) {
    const std::int64_t size = os::RegularFileSize(fd);
    if (size > 0) out.reserve(static_cast<std::size_t>(size));
    char buf[1 << 16];
    for (;;) {
        const long n = os::ReadSome(fd, buf, sizeof buf);
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& text, std::string& message) {
    const bool fromStdin = path == "-";
    text.clear();
    // A pipe given as the trace is waited for.
    const int fd = fromStdin ? 0 : os::OpenForRead(path, true);
    const bool read = fd >= 0 && ReadAll(fd, text);
    const int readErrno = errno;
    if (fd >= 0 && !fromStdin) os::CloseFile(fd);
    if (!read) {
        message = "cannot read " + path + ": " + std::strerror(readErrno);
        return false;
    }
    return true;
}

bool LoadTrace(const std::string& path, std::vector<TraceTick>& ticks, std::string& message) {
    std::string text;
    if (!ReadWholeFile(path, text, message)) return false;
    TraceError error;
    if (!ParseTrace(text, ticks, error)) {
        message = path + ":" + std::to_string(error.line) + ": " + error.message;
        return false;
    }
    return true;
}

}  // namespace kelvo
