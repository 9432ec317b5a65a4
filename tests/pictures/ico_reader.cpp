/*
 * Turns the bytes of an .ico file into a DecodedIcon and throws std::runtime_error at the first
 * thing that does not fit. DecodeIco goes through the directory, the first entry, the bitmap
 * header, the palette and the two bitmaps in that order, because each part gives the position or
 * the limits of a later one. Its reads of the file go through one checked byte reader, so a short
 * file ends in an exception and not in a read past the end. ReadBytes fetches the bytes that
 * callers pass in, and ResDir names the committed folder.
 */
#include "tests/pictures/ico_reader.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kelvo::test {

namespace {

// Returns 32 bits so that callers can shift the byte up to the top without overflowing a signed
// int.
std::uint32_t U8(std::span<const std::uint8_t> b, std::size_t at) {
    if (at >= b.size()) throw std::runtime_error("file ends at byte " + std::to_string(b.size()));
    return b[at];
}
std::uint32_t U16(std::span<const std::uint8_t> b, std::size_t at) { return U8(b, at) | U8(b, at + 1) << 8; }
// The low byte comes first: 28 01 00 00 is 0x128 = 296.
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

}  // namespace

// Only the first entry is decoded; images keeps the stated count for the caller to check.
DecodedIcon DecodeIco(std::span<const std::uint8_t> b) {
    DecodedIcon icon;
    if (U16(b, 0) != 0) throw std::runtime_error("reserved word is not 0");
    if (U16(b, 2) != 1) throw std::runtime_error("type is not 1 (icon)");
    icon.images = static_cast<int>(U16(b, 4));
    if (icon.images < 1) throw std::runtime_error("no images");
    icon.entry_width = static_cast<int>(U8(b, 6));
    icon.entry_height = static_cast<int>(U8(b, 7));
    icon.entry_colours = static_cast<int>(U8(b, 8));
    icon.entry_planes = static_cast<int>(U16(b, 10));
    icon.entry_bits = static_cast<int>(U16(b, 12));
    icon.image_bytes = U32(b, 14);
    icon.image_offset = U32(b, 18);
    // Widened before the addition, so that two large 32-bit values do not wrap where size_t has 64
    // bits.
    if (icon.image_offset + static_cast<std::size_t>(icon.image_bytes) > b.size())
        throw std::runtime_error("image runs past the end of the file");

    const std::size_t h = icon.image_offset;
    icon.header_size = U32(b, h);
    if (icon.header_size != 40) throw std::runtime_error("not a BITMAPINFOHEADER");
    icon.width = static_cast<int>(U32(b, h + 4));
    icon.height = static_cast<int>(U32(b, h + 8));
    icon.planes = static_cast<int>(U16(b, h + 12));
    icon.bits = static_cast<int>(U16(b, h + 14));
    icon.compression = U32(b, h + 16);
    // The height is 32 because the header counts 16 colour rows and 16 mask rows together.
    if (icon.width != 16 || icon.height != 32 || icon.bits != 4 || icon.compression != 0)
        throw std::runtime_error("not an uncompressed 16 x 16 icon of 4 bits per pixel");
    std::uint32_t colours = U32(b, h + 32);
    // A count of 0 stands for the full palette, 2^4 = 16 colours.
    if (colours == 0) colours = 16;
    if (colours > 16) throw std::runtime_error("more than 16 palette entries");

    // After the loop, at is where the colour rows begin. With the image at 22 and 16 colours that
    // is 22 + 40 + 64 = 126; the mask then starts at 254 and ends at 318.
    std::size_t at = h + 40;
    for (std::uint32_t i = 0; i < colours; ++i, at += 4)  // blue, green, red, reserved
        icon.palette.push_back({static_cast<std::uint8_t>(U8(b, at + 2)), static_cast<std::uint8_t>(U8(b, at + 1)),
                                static_cast<std::uint8_t>(U8(b, at))});

    // Colour rows of 8 bytes, then mask rows of 4 (16 bits padded to 32),
    // both stored bottom row first.
    const std::size_t colour_at = at;
    const std::size_t mask_at = colour_at + 16 * 8;
    if (mask_at + 16 * 4 > icon.image_offset + static_cast<std::size_t>(icon.image_bytes))
        throw std::runtime_error("bitmaps run past the image");
    for (int y = 0; y < 16; ++y) {
        const int stored_row = 15 - y;
        for (int x = 0; x < 16; ++x) {
            const std::uint32_t pair = U8(b, colour_at + static_cast<std::size_t>(stored_row) * 8 + x / 2);
            // A byte holds two pixels, the left one in the high half: x = 4 and x = 5 share byte
            // 2.
            icon.index[y * 16 + x] = static_cast<std::uint8_t>(x % 2 == 0 ? pair >> 4 : pair & 0x0F);
            const std::uint32_t mask = U8(b, mask_at + static_cast<std::size_t>(stored_row) * 4 + x / 8);
            // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 5.
            icon.masked[y * 16 + x] = (mask >> (7 - x % 8)) & 1u;
            // Matters when the palette has fewer than 16 colours, and keeps ColourAt within it.
            if (icon.index[y * 16 + x] >= icon.palette.size()) throw std::runtime_error("pixel outside the palette");
        }
    }
    return icon;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    // Binary mode keeps line-ending bytes unchanged on every platform.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The path is fixed at compile time, so the tests do not depend on the working folder.
std::filesystem::path ResDir() { return KELVO_RES_DIR; }

}  // namespace kelvo::test
