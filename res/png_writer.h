// Writes an 8-bit palette PNG.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "res/palette.h"

namespace kelvo {

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> palette;          // at most 256 entries
    std::vector<std::uint8_t> pixels;  // width * height palette indexes, row by row
};

// Throws std::invalid_argument for an image whose sizes do not agree.
std::vector<std::uint8_t> EncodePng(const IndexedImage& image);

std::uint32_t Crc32(std::span<const std::uint8_t> data);

}  // namespace kelvo
