// Little- and big-endian appends for the file writers.
#pragma once

#include <cstdint>
#include <vector>

namespace kelvo {

// Writes only the low 16 bits of v: 0x1234 goes out as 34 12.
inline void PutLe16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The low half goes first, and PutLe16 drops the bits above it: 0x12345678 goes out as 78 56 34
// 12.
inline void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    PutLe16(out, v);
    PutLe16(out, v >> 16);
}

inline void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace kelvo
