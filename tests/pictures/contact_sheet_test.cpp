// The committed contact sheet is a valid PNG that a standard inflate reads,
// showing the picture colours on a light background.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/pictures/ico_reader.h"

namespace kelvo::test {
namespace {

// PNG numbers are big-endian: 00 00 00 0D gives 13. The at() calls throw on a short file, which
// fails the test instead of reading past the end.
std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 | std::uint32_t{b.at(at + 2)} << 8 |
           b.at(at + 3);
}

// One PNG chunk without its length and checksum, which are checked while the file is split.
struct Chunk {
    std::string type;
    std::vector<std::uint8_t> body;
};

TEST(ContactSheet, IsAPalettePngThatInflatesToEveryRow) {
    const std::vector<std::uint8_t> png = ReadBytes(ResDir() / "contact-sheet.png");
    const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Must come first: std::equal reads as many bytes from png as the signature has.
    ASSERT_GT(png.size(), signature.size());
    ASSERT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));

    std::vector<Chunk> chunks;
    // A chunk is 4 bytes of length, 4 of type, the body and 4 of checksum, so 12 bytes plus the
    // body. The first check makes the length readable, the second the rest. With a 13-byte IHDR
    // the next chunk starts at 8 + 12 + 13 = 33.
    for (std::size_t at = signature.size(); at < png.size();) {
        ASSERT_LE(at + 12, png.size()) << "a chunk runs past the end";
        const std::uint32_t length = Be32(png, at);
        ASSERT_LE(at + 12 + length, png.size());
        const std::uint8_t* type_and_body = png.data() + at + 4;
        // The checksum covers the type and the body but not the length.
        EXPECT_EQ(crc32(0, type_and_body, 4 + length), Be32(png, at + 8 + length)) << "chunk at " << at;
        chunks.push_back({std::string(type_and_body, type_and_body + 4),
                          std::vector<std::uint8_t>(type_and_body + 4, type_and_body + 4 + length)});
        at += 12 + length;
    }
    // The smallest palette image has IHDR, PLTE, IDAT and IEND.
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.back().type, "IEND");

    const std::vector<std::uint8_t>& header = chunks.front().body;
    ASSERT_EQ(header.size(), 13u);
    const std::uint32_t width = Be32(header, 0);
    const std::uint32_t height = Be32(header, 4);
    EXPECT_EQ(header[8], 8) << "8 bits per index";
    EXPECT_EQ(header[9], 3) << "palette colour";
    EXPECT_EQ(header[12], 0) << "not interlaced";
    // 100 pictures at 8 x 16 pixels need at least this much room.
    EXPECT_GE(std::uint64_t{width} * height, 100u * 128u * 128u);

    std::vector<std::uint8_t> palette;
    std::vector<std::uint8_t> compressed;
    // The IDAT bodies together form one zlib stream, so they are joined in file order before
    // inflating.
    for (const Chunk& chunk : chunks) {
        if (chunk.type == "PLTE") palette = chunk.body;
        if (chunk.type == "IDAT") compressed.insert(compressed.end(), chunk.body.begin(), chunk.body.end());
    }
    ASSERT_EQ(palette.size() % 3, 0u);
    auto has = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        for (std::size_t i = 0; i + 2 < palette.size(); i += 3)
            if (palette[i] == r && palette[i + 1] == g && palette[i + 2] == b) return true;
        return false;
    };
    EXPECT_TRUE(has(0, 0, 0));
    EXPECT_TRUE(has(255, 0, 0));
    EXPECT_TRUE(has(255, 255, 0));
    EXPECT_TRUE(has(0, 255, 0));

    const std::size_t row_bytes = std::size_t{width} + 1;  // filter byte, then one index a pixel
    // The spare byte lets a stream that is one byte too long show up as a wrong raw_size. A longer
    // one makes uncompress fail.
    std::vector<std::uint8_t> raw(row_bytes * height + 1);
    uLongf raw_size = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &raw_size, compressed.data(), compressed.size()), Z_OK);
    ASSERT_EQ(raw_size, row_bytes * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        // PNG defines the filter types 0 to 4.
        ASSERT_LE(raw[y * row_bytes], 4) << "filter of row " << y;
        for (std::size_t x = 1; x < row_bytes; ++x)
            ASSERT_LT(std::size_t{raw[y * row_bytes + x]} * 3, palette.size()) << "pixel outside the palette";
    }
}

}  // namespace
}  // namespace kelvo::test
