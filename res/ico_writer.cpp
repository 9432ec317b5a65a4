#include "res/ico_writer.h"

#include <stdexcept>
#include <string>

#include "res/byte_writer.h"
#include "res/palette.h"

namespace kelvo {

namespace {

constexpr std::uint32_t kDirectoryBytes = 6 + 16;  // ICONDIR and one entry
constexpr std::uint32_t kInfoHeaderBytes = 40;     // BITMAPINFOHEADER
constexpr std::uint32_t kPaletteBytes = 16 * 4;
constexpr std::uint32_t kColourRowBytes = kPictureSize / 2;  // 4 bits a pixel
constexpr std::uint32_t kMaskRowBytes = 4;                   // 16 bits, padded to 32
constexpr std::uint32_t kColourBytes = kColourRowBytes * kPictureSize;
constexpr std::uint32_t kMaskBytes = kMaskRowBytes * kPictureSize;
constexpr std::uint32_t kImageBytes = kInfoHeaderBytes + kPaletteBytes + kColourBytes + kMaskBytes;

std::uint8_t ColourOf(std::uint8_t pixel, int x, int y) {
    if (pixel == kTransparent) return 0;
    if (pixel >= kStandardPalette.size())
        throw std::invalid_argument("pixel " + std::to_string(x) + "," + std::to_string(y) + " has colour " +
                                    std::to_string(pixel) + ", outside the palette");
    return pixel;
}

}  // namespace

std::vector<std::uint8_t> EncodeIco(const Picture& picture) {
    std::vector<std::uint8_t> out;
    out.reserve(kDirectoryBytes + kImageBytes);

    // ICONDIR: reserved, type 1 (icon), one image.
    PutLe16(out, 0);
    PutLe16(out, 1);
    PutLe16(out, 1);
    // ICONDIRENTRY
    out.push_back(kPictureSize);  // width
    out.push_back(kPictureSize);  // height
    out.push_back(16);            // colours in the palette
    out.push_back(0);             // reserved
    PutLe16(out, 1);              // planes
    PutLe16(out, 4);              // bits per pixel
    PutLe32(out, kImageBytes);
    PutLe32(out, kDirectoryBytes);

    // BITMAPINFOHEADER; the height counts the colour bitmap and the mask.
    PutLe32(out, kInfoHeaderBytes);
    PutLe32(out, kPictureSize);
    PutLe32(out, 2 * kPictureSize);
    PutLe16(out, 1);  // planes
    PutLe16(out, 4);  // bits per pixel
    PutLe32(out, 0);  // BI_RGB
    PutLe32(out, kColourBytes + kMaskBytes);
    PutLe32(out, 0);  // pixels per metre, x
    PutLe32(out, 0);  // and y
    PutLe32(out, 0);  // colours used: all of them
    PutLe32(out, 0);  // colours important: all

    for (const Rgb& c : kStandardPalette) {  // RGBQUAD is blue, green, red, 0
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }

    // Both bitmaps run bottom-up; the left pixel takes the high bits.
    for (int y = kPictureSize - 1; y >= 0; --y)
        for (int x = 0; x < kPictureSize; x += 2)
            out.push_back(static_cast<std::uint8_t>(ColourOf(picture.At(x, y), x, y) << 4 |
                                                    ColourOf(picture.At(x + 1, y), x + 1, y)));
    for (int y = kPictureSize - 1; y >= 0; --y) {
        std::uint32_t bits = 0;
        for (int x = 0; x < kPictureSize; ++x)
            if (picture.At(x, y) == kTransparent) bits |= 0x8000u >> x;
        out.push_back(static_cast<std::uint8_t>(bits >> 8));
        out.push_back(static_cast<std::uint8_t>(bits));
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

}  // namespace kelvo
