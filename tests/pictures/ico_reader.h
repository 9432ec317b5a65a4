// A reader for the .ico files written for the tests alone: it walks the
// bytes by their documented offsets and shares nothing with the writer.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kelvo::test {

struct IconColour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const IconColour&, const IconColour&) = default;
};

struct DecodedIcon {
    // Directory and entry
    int images = 0;
    int entry_width = 0;
    int entry_height = 0;
    int entry_colours = 0;
    int entry_planes = 0;
    int entry_bits = 0;
    std::uint32_t image_bytes = 0;
    std::uint32_t image_offset = 0;
    // BITMAPINFOHEADER
    std::uint32_t header_size = 0;
    int width = 0;
    int height = 0;  // the colour bitmap and the mask together
    int planes = 0;
    int bits = 0;
    std::uint32_t compression = 0;
    std::vector<IconColour> palette;
    // Per pixel, row by row from the top.
    std::array<std::uint8_t, 256> index{};
    std::array<bool, 256> masked{};  // mask bit set: transparent

    std::uint8_t IndexAt(int x, int y) const { return index[y * 16 + x]; }
    bool MaskedAt(int x, int y) const { return masked[y * 16 + x]; }
    IconColour ColourAt(int x, int y) const { return palette.at(IndexAt(x, y)); }
};

// Throws std::runtime_error saying what is wrong with the bytes. Reads
// 16 x 16 icons of 4 bits per pixel, the only kind the tray uses.
DecodedIcon DecodeIco(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);

// The committed res/ folder of the source tree.
std::filesystem::path ResDir();

}  // namespace kelvo::test
