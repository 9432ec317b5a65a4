// Writes a picture as a Windows .ico file: one 16 x 16 image, 4 bits per
// pixel with the standard palette, and a 1-bit mask (1 = transparent).
#pragma once

#include <cstdint>
#include <vector>

#include "res/picture.h"

namespace kelvo {

// Transparent pixels get colour 0 under a set mask bit. Throws
// std::invalid_argument for a pixel that is neither transparent nor 0..15.
std::vector<std::uint8_t> EncodeIco(const Picture& picture);

}  // namespace kelvo
