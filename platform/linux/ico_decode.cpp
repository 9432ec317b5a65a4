/*
 * Decodes the first image of an icon file, an uncompressed bitmap with an optional palette and a
 * one-bit mask, into top-down ARGB pixels. DecodeIco checks the directory entry, then the bitmap
 * header, and from these works out where palette, colour rows and mask rows start. One size check
 * then covers all three, so the pixel loop tests only palette indexes. The result is meant for use
 * only when true is returned, since a bad index stops the loop with the picture half filled.
 */
#include "platform/linux/ico_decode.h"

#include <cstring>

namespace kelvo {

namespace {

// Little-endian reads with no bounds check: the caller makes sure the bytes are there.
std::uint32_t U16(std::span<const unsigned char> b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t U32(std::span<const unsigned char> b, std::size_t at) {
    // The top byte is widened first, as shifting it by 24 as an int could reach the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
// Rows are padded to four bytes: at 1 bit, a width of 32 takes 4 bytes and 33 takes 8.
std::size_t RowBytes(std::size_t width, std::size_t bits) { return ((width * bits + 31) / 32) * 4; }

bool Fail(std::string& error, const char* why) {
    error = why;
    return false;
}

}  // namespace

bool DecodeIco(std::span<const unsigned char> b, IconPixels& out, std::string& error) {
    out = IconPixels{};
    if (b.size() < 6 + 16) return Fail(error, "too short for an icon");
    if (U16(b, 0) != 0 || U16(b, 2) != 1 || U16(b, 4) == 0) return Fail(error, "not an icon file");
    const std::size_t size = U32(b, 6 + 8);
    const std::size_t offset = U32(b, 6 + 12);
    // Subtracting after the offset check avoids a sum that could wrap.
    if (offset > b.size() || size > b.size() - offset) return Fail(error, "image outside the file");
    std::span<const unsigned char> image = b.subspan(offset, size);
    if (image.size() >= 8 && std::memcmp(image.data(), "\x89PNG", 4) == 0)
        return Fail(error, "PNG images in icons are not read");
    if (image.size() < 40 || U32(image, 0) < 40) return Fail(error, "bad bitmap header");

    const std::size_t header = U32(image, 0);
    const std::int32_t w = static_cast<std::int32_t>(U32(image, 4));
    // This height counts the colour rows and the mask rows together, so a 32 by 32 icon states 64.
    const std::int32_t h2 = static_cast<std::int32_t>(U32(image, 8));
    const std::uint32_t bits = U16(image, 14);
    const std::uint32_t compression = U32(image, 16);
    std::uint32_t colours = U32(image, 32);
    if (w <= 0 || w > 256 || h2 <= 0 || h2 % 2 != 0 || h2 / 2 > 256) return Fail(error, "bad icon size");
    if (compression != 0) return Fail(error, "compressed bitmaps are not read");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return Fail(error, "unsupported bits per pixel");
    const std::size_t width = static_cast<std::size_t>(w), height = static_cast<std::size_t>(h2 / 2);
    // A count of 0 stands for the full palette, 16 entries at 4 bits.
    if (bits <= 8 && (colours == 0 || colours > (1u << bits))) colours = 1u << bits;
    if (bits > 8) colours = 0;

    const std::size_t paletteAt = header;
    const std::size_t xorAt = paletteAt + colours * 4;
    const std::size_t xorRow = RowBytes(width, bits);
    const std::size_t andAt = xorAt + xorRow * height;
    const std::size_t andRow = RowBytes(width, 1);
    if (andAt + andRow * height > image.size()) return Fail(error, "bitmap data cut short");

    // A 32-bit image carries its own alpha; the mask only counts for files
    // whose alpha is all zero.
    bool useAlpha = false;
    // Alpha is the fourth byte of each pixel. Rows at 32 bits need no padding, so one stride of 4
    // runs across them all.
    if (bits == 32)
        for (std::size_t i = xorAt + 3; i < andAt; i += 4)
            useAlpha = useAlpha || image[i] != 0;

    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.argb.assign(width * height, 0);
    for (std::size_t y = 0; y < height; ++y) {
        // Bitmaps are stored bottom row first.
        const std::size_t row = height - 1 - y;
        const unsigned char* px = image.data() + xorAt + row * xorRow;
        const unsigned char* mask = image.data() + andAt + row * andRow;
        for (std::size_t x = 0; x < width; ++x) {
            std::uint32_t rgb = 0, alpha = 0xFF;
            if (bits <= 8) {
                const std::size_t bitPos = x * bits;
                // The leftmost pixel sits in the high bits. At 4 bits, x = 3 gives bitPos 12: byte
                // 1, shift 0, the low half.
                const unsigned shift = static_cast<unsigned>(8 - bits - bitPos % 8);
                const std::uint32_t index = (px[bitPos / 8] >> shift) & ((1u << bits) - 1);
                // A palette may be shorter than the bits allow: with 10 colours at 4 bits, index
                // 12 is refused.
                if (index >= colours) return Fail(error, "colour index outside the palette");
                const unsigned char* c = image.data() + paletteAt + index * 4;
                rgb = (c[2] << 16) | (c[1] << 8) | c[0];
            } else {
                const unsigned char* c = px + x * (bits / 8);
                rgb = (c[2] << 16) | (c[1] << 8) | c[0];
                if (useAlpha) alpha = c[3];
            }
            const bool masked = (mask[x / 8] >> (7 - x % 8)) & 1;
            // A set mask bit means transparent. Skipped pixels keep the 0 from assign(), and
            // colours are not multiplied by alpha.
            if (useAlpha ? alpha != 0 : !masked) out.argb[y * width + x] = (alpha << 24) | rgb;
        }
    }
    return true;
}

}  // namespace kelvo
