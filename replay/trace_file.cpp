#include "replay/trace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvo {

namespace {

bool ReadAll(int fd, std::string& out) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& text, std::string& message) {
    const bool fromStdin = path == "-";
    text.clear();
    const int fd = fromStdin ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool read = fd >= 0 && ReadAll(fd, text);
    const int readErrno = errno;
    if (fd >= 0 && !fromStdin) ::close(fd);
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
