// Turns the bytes of an .ico file into 32-bit pixels, so the tray needs no
// image plug-in to show its pictures. Reads the BMP-style images icons use
// (1, 4, 8, 24 and 32 bits per pixel with an AND mask); the first image of
// the file is used.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelvo {

struct IconPixels {
    int width = 0;
    int height = 0;
    // Row by row from the top, 0xAARRGGBB; transparent pixels are 0.
    std::vector<std::uint32_t> argb;
};

// False, with a reason in `error`, when the bytes are not an icon it reads.
bool DecodeIco(std::span<const unsigned char> bytes, IconPixels& out, std::string& error);

}  // namespace kelvo
