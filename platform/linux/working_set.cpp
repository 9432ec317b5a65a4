#include "platform/linux/working_set.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace kelvo {

namespace {

// Read buffer and the line being put together, in one mapping that is
// unmapped again: the trim leaves no page of its own behind.
constexpr std::size_t kChunk = 32 * 1024;
constexpr std::size_t kLine = 8 * 1024;

std::uint64_t Hex(std::string_view text) {
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return value;
}

// "Name:   123 kB" -> 123.
std::size_t Kilobytes(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return 0;
    std::string_view rest = line.substr(colon + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    std::size_t value = 0;
    std::from_chars(rest.data(), rest.data() + rest.size(), value);
    return value;
}

// One mapping of smaps as its lines come: the header, then its figures.
struct Mapping {
    bool candidate = false;
    std::uintptr_t start = 0, end = 0;
    std::size_t rss = 0;
    std::size_t anonymous = 0;
    bool anonymousSeen = false;
};

void Header(std::string_view line, Mapping& m) {
    m = Mapping{};
    // start-end perms offset dev inode path
    std::string_view fields[6];
    std::size_t n = 0;
    while (n < 5) {
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) return;  // no path: anonymous
        fields[n++] = line.substr(0, space);
        line.remove_prefix(space);
    }
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    fields[5] = line;
    const std::string_view range = fields[0], perms = fields[1], path = fields[5];
    const std::size_t dash = range.find('-');
    if (dash == std::string_view::npos || perms.size() != 4) return;
    // Readable, not writable, private; a file that is still there.
    const bool readOnly = perms[0] == 'r' && perms[1] == '-' && perms[3] == 'p';
    constexpr std::string_view kDeleted = " (deleted)";
    const bool file = !path.empty() && path.front() == '/' &&
                      !(path.size() >= kDeleted.size() && path.substr(path.size() - kDeleted.size()) == kDeleted);
    if (!readOnly || !file) return;
    m.start = static_cast<std::uintptr_t>(Hex(range.substr(0, dash)));
    m.end = static_cast<std::uintptr_t>(Hex(range.substr(dash + 1)));
    m.candidate = m.end > m.start;
}

void Finish(const Mapping& m, TrimResult& result) {
    // A mapping with a copy-on-write page of its own (relocated data made
    // read-only after start-up, a debugger's breakpoint) is left alone:
    // dropping it would lose what was written.
    if (!m.candidate || !m.anonymousSeen || m.anonymous != 0 || m.rss == 0) return;
    if (::madvise(reinterpret_cast<void*>(m.start), m.end - m.start, MADV_DONTNEED) == 0) {
        ++result.mappings;
        result.kilobytes += m.rss;
    }
}

void Line(std::string_view line, Mapping& m, TrimResult& result) {
    if (line.empty()) return;
    const char c = line.front();
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) {
        Finish(m, result);
        Header(line, m);
    } else if (line.starts_with("Rss:")) {
        m.rss = Kilobytes(line);
    } else if (line.starts_with("Anonymous:")) {
        m.anonymous = Kilobytes(line);
        m.anonymousSeen = true;
    }
}

}  // namespace

TrimResult TrimWorkingSet() {
    TrimResult result;
    void* memory = ::mmap(nullptr, kChunk + kLine, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const int fd = memory == MAP_FAILED ? -1 : ::open("/proc/self/smaps", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char* chunk = static_cast<char*>(memory);
        char* line = chunk + kChunk;
        std::size_t length = 0;
        bool overlong = false;
        Mapping m;
        result.read = true;
        for (;;) {
            const ssize_t got = ::read(fd, chunk, kChunk);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                result.read = false;
                m.candidate = false;  // its figures may be cut short
                break;
            }
            if (got == 0) break;
            for (ssize_t i = 0; i < got; ++i) {
                if (chunk[i] != '\n') {
                    if (length < kLine)
                        line[length++] = chunk[i];
                    else
                        overlong = true;
                    continue;
                }
                if (overlong) {
                    // Only a header's path can be this long: that mapping is not touched.
                    Finish(m, result);
                    m = Mapping{};
                } else {
                    Line(std::string_view(line, length), m, result);
                }
                length = 0;
                overlong = false;
            }
        }
        Finish(m, result);
        ::close(fd);
    }
    if (memory != MAP_FAILED) ::munmap(memory, kChunk + kLine);
    ::malloc_trim(0);
    return result;
}

}  // namespace kelvo
