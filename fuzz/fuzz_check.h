// What the fuzz targets share: a failed invariant stops the run loudly, so
// libFuzzer keeps the input, and inputs are split into lines.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace kelvo::fuzz {

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::abort();
}

// Splits at '\n'; a trailing '\n' gives no empty last line.
inline std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

}  // namespace kelvo::fuzz

#define KELVO_FUZZ_CHECK(cond)                                       \
    do {                                                             \
        if (!(cond)) ::kelvo::fuzz::Fail(#cond, __FILE__, __LINE__); \
    } while (0)
