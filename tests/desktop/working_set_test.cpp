// The trim at rest hands back the pages of read-only file mappings and
// keeps everything the process wrote.
#include "platform/linux/working_set.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr std::size_t kPages = 16;

// Resident kB of the mapping that starts at `start`, from smaps; -1 when
// it is not listed.
long ResidentKb(const void* start) {
    char head[32];
    std::snprintf(head, sizeof head, "%lx-", reinterpret_cast<unsigned long>(start));
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        if (line.rfind(head, 0) == 0) {
            inside = true;
        } else if (inside && line.rfind("Rss:", 0) == 0) {
            return std::strtol(line.c_str() + 4, nullptr, 10);
        }
    }
    return -1;
}

struct TempFile {
    TempFile() {
        char name[] = "/tmp/kelvo-working-set-XXXXXX";
        fd = ::mkstemp(name);
        path = name;
        const long page = ::sysconf(_SC_PAGESIZE);
        for (std::size_t i = 0; i < kPages * static_cast<std::size_t>(page); ++i) {
            const char c = static_cast<char>('a' + i % 26);
            if (::write(fd, &c, 1) != 1) break;
        }
    }
    ~TempFile() {
        ::close(fd);
        ::unlink(path.c_str());
    }
    int fd = -1;
    std::string path;
};

}  // namespace

TEST(WorkingSet, HandsBackReadOnlyFilePagesAndKeepsWrittenOnes) {
    TempFile file;
    ASSERT_GE(file.fd, 0);
    const std::size_t length = kPages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    struct Case {
        const char* what;
        bool written;      // a copy-on-write page made, then the mapping made read-only
        bool handedBack;   // its pages leave the resident set
    } const cases[] = {
        {"read-only file mapping", false, true},
        {"relocated, then made read-only", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* mapped = ::mmap(nullptr, length, PROT_READ | (c.written ? PROT_WRITE : 0), MAP_PRIVATE, file.fd, 0);
        ASSERT_NE(mapped, MAP_FAILED);
        auto* bytes = static_cast<volatile char*>(mapped);
        if (c.written) {
            bytes[0] = 'Z';
            ASSERT_EQ(::mprotect(mapped, length, PROT_READ), 0);
        }
        long sum = 0;
        for (std::size_t i = 0; i < length; i += 64) sum += bytes[i];
        EXPECT_GT(sum, 0);
        EXPECT_GT(ResidentKb(mapped), 0);

        const kelvo::TrimResult trimmed = kelvo::TrimWorkingSet();
        EXPECT_TRUE(trimmed.read);
        if (c.handedBack) {
            EXPECT_GE(trimmed.mappings, 1u);
            EXPECT_EQ(ResidentKb(mapped), 0);
        } else {
            EXPECT_GT(ResidentKb(mapped), 0);
        }
        // The contents are the same either way; what was written stays.
        EXPECT_EQ(bytes[0], c.written ? 'Z' : 'a');
        EXPECT_EQ(bytes[length - 1], static_cast<char>('a' + (length - 1) % 26));
        ::munmap(mapped, length);
    }
}
