/*
 * Checks an indexed image and serialises it as a PNG held in memory. EncodePng builds each chunk
 * body in full and hands it to PutChunk, which frames it with a length and a checksum. The chunk
 * order is fixed: the header first, the palette before the pixel data, the end marker last.
 */
#include "res/png_writer.h"

#include <array>
#include <stdexcept>
#include <string_view>

#include "res/byte_writer.h"
#include "res/deflate.h"

namespace kelvo {

namespace {

// Entry n is the CRC of the single byte n under the reflected polynomial, before any inversion.
// For n = 128, seven shifts leave 1 and the eighth step yields 0xEDB88320.
std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

void PutChunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> body) {
    PutBe32(out, static_cast<std::uint32_t>(body.size()));
    // Marked after the length is written, because the checksum covers the type and the body but
    // not the length.
    const std::size_t type_at = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBe32(out, Crc32(std::span(out).subspan(type_at)));
}

}  // namespace

std::uint32_t Crc32(std::span<const std::uint8_t> data) {
    static const std::array<std::uint32_t, 256> table = MakeCrcTable();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t byte : data)
        c = table[(c ^ byte) & 0xFFu] ^ (c >> 8);
    // Starting from all ones and inverting at the end is part of the PNG checksum; empty data
    // gives 0.
    return c ^ 0xFFFFFFFFu;
}

std::vector<std::uint8_t> EncodePng(const IndexedImage& image) {
    // Must come before the size comparison, whose casts would turn a negative side into a huge
    // number.
    if (image.width <= 0 || image.height <= 0) throw std::invalid_argument("a PNG needs a width and a height");
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        throw std::invalid_argument("the pixels do not fill the image");
    if (image.palette.empty() || image.palette.size() > 256)
        throw std::invalid_argument("a palette holds 1 to 256 colours");
    for (std::uint8_t index : image.pixels)
        if (index >= image.palette.size()) throw std::invalid_argument("a pixel is outside the palette");

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    std::vector<std::uint8_t> header;
    PutBe32(header, static_cast<std::uint32_t>(image.width));
    PutBe32(header, static_cast<std::uint32_t>(image.height));
    header.push_back(8);  // bits per index
    header.push_back(3);  // palette colour
    header.push_back(0);  // deflate
    header.push_back(0);  // adaptive filtering
    header.push_back(0);  // not interlaced
    PutChunk(out, "IHDR", header);

    std::vector<std::uint8_t> palette;
    for (const Rgb& c : image.palette) {
        palette.push_back(c.r);
        palette.push_back(c.g);
        palette.push_back(c.b);
    }
    PutChunk(out, "PLTE", palette);

    // Every row unfiltered; the compressor finds the repeats between rows.
    std::vector<std::uint8_t> raw;
    // One extra byte per row for the filter type.
    raw.reserve(image.pixels.size() + static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);
        // Widened before multiplying, so a large image does not overflow int.
        const auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width;
        raw.insert(raw.end(), row, row + image.width);
    }
    PutChunk(out, "IDAT", ZlibCompress(raw));
    PutChunk(out, "IEND", {});
    return out;
}

}  // namespace kelvo
