// One tray picture as drawn: 16 x 16 palette indexes, or transparent.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo {

constexpr int kPictureSize = 16;
constexpr std::uint8_t kTransparent = 0xFF;

struct Picture {
    // Row by row from the top, column 0 at the left.
    std::array<std::uint8_t, kPictureSize * kPictureSize> pixels;

    Picture() { pixels.fill(kTransparent); }
    std::uint8_t At(int x, int y) const { return pixels[y * kPictureSize + x]; }
    void Set(int x, int y, std::uint8_t colour) { pixels[y * kPictureSize + x] = colour; }
};

}  // namespace kelvo
