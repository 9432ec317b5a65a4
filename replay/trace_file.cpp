#include "replay/trace_file.h"

#include "platform/os_files.h"
#include "replay/trace_reader.h"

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
    // Line by line: only the ticks are kept, and junk is refused at its
    // first line instead of being read whole.
    TraceReader reader;
    if (!reader.Open(path, message)) return false;
    ticks.clear();
    for (TraceTick tick;;) {
        switch (reader.Next(tick, message)) {
            case TraceReader::Result::Tick: ticks.push_back(tick); break;
            case TraceReader::Result::End: return true;
            case TraceReader::Result::Bad: return false;
        }
    }
}

}  // namespace kelvo
