// The icon reader the tray uses: synthetic files of each depth, broken
// files, and every picture built into the program against its drawing rules.
#include "platform/linux/ico_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/pictures.h"
#include "res/palette.h"
#include "res/picture_data.h"
#include "res/picture_rules.h"

namespace kelvo {
namespace {

// Stores the low 16 bits of v, low byte first, so 0x1234 becomes 0x34, 0x12; higher bits are
// dropped.
void Put16(std::vector<unsigned char>& b, std::uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<unsigned char>& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A one-image icon; `rows` are bottom-up, already padded.
std::vector<unsigned char> MakeIco(int w, int h, int bits, const std::vector<std::uint32_t>& palette,
                                   const std::vector<unsigned char>& xorRows,
                                   const std::vector<unsigned char>& andRows) {
    // The image part starts with a 40-byte bitmap header. Its height field is h * 2 because it
    // counts the colour rows and the mask rows together.
    std::vector<unsigned char> image;
    Put32(image, 40);
    Put32(image, static_cast<std::uint32_t>(w));
    Put32(image, static_cast<std::uint32_t>(h * 2));
    Put16(image, 1);
    Put16(image, static_cast<std::uint32_t>(bits));
    // The remaining six 32-bit fields complete the 40 bytes. The first is the compression, 0 for
    // plain rows, and the fifth is the number of palette entries that follow.
    for (int i = 0; i < 6; ++i)
        Put32(image, i == 4 ? static_cast<std::uint32_t>(palette.size()) : 0);
    for (std::uint32_t c : palette)
        Put32(image, c);
    image.insert(image.end(), xorRows.begin(), xorRows.end());
    image.insert(image.end(), andRows.begin(), andRows.end());

    // A 6-byte file header (reserved, type 1 for an icon, one image) and one 16-byte directory
    // entry make 22 bytes, which is the image offset written below. The tests that patch single
    // bytes count on this layout.
    std::vector<unsigned char> file;
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, 1);
    file.push_back(static_cast<unsigned char>(w));
    file.push_back(static_cast<unsigned char>(h));
    file.push_back(0);
    file.push_back(0);
    Put16(file, 1);
    Put16(file, static_cast<std::uint32_t>(bits));
    Put32(file, static_cast<std::uint32_t>(image.size()));
    Put32(file, 22);
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

TEST(DecodeIco, FourBitWithMask) {
    // 2 x 2: top row red, transparent; bottom row lime, yellow.
    std::vector<std::uint32_t> palette(16, 0);
    palette[9] = 0x00FF0000;
    palette[10] = 0x0000FF00;
    palette[11] = 0x00FFFF00;
    // Bottom row first: lime(10) yellow(11); then top: red(9) black(0).
    std::vector<unsigned char> xorRows = {0xAB, 0, 0, 0, 0x90, 0, 0, 0};
    // One bit per pixel, leftmost in the highest bit, each row padded to four bytes. 0x40 in the
    // top row is binary 01000000, so only its second pixel is masked out.
    std::vector<unsigned char> andRows = {0x00, 0, 0, 0, 0x40, 0, 0, 0};
    IconPixels px;
    std::string error;
    ASSERT_TRUE(DecodeIco(MakeIco(2, 2, 4, palette, xorRows, andRows), px, error)) << error;
    ASSERT_EQ(px.width, 2);
    ASSERT_EQ(px.height, 2);
    // Pixels come out top row first, the reverse of the file. The masked pixel must be 0, not the
    // opaque black 0xFF000000 that palette entry 0 would give.
    EXPECT_EQ(px.argb, (std::vector<std::uint32_t>{0xFFFF0000, 0, 0xFF00FF00, 0xFFFFFF00}));
}

TEST(DecodeIco, ThirtyTwoBitUsesAlphaAndFallsBackToTheMask) {
    // BGRA, bottom row first.
    std::vector<unsigned char> withAlpha = {0,   0, 255, 255, 0, 255, 0, 0,     // bottom: red, clear
                                            255, 0, 0,   128, 0, 0,   0, 255};  // top: blue half, black
    std::vector<unsigned char> mask = {0, 0, 0, 0, 0, 0, 0, 0};
    IconPixels px;
    std::string error;
    ASSERT_TRUE(DecodeIco(MakeIco(2, 2, 32, {}, withAlpha, mask), px, error)) << error;
    // The half-transparent blue keeps its full colour value, so it is not premultiplied. The pixel
    // with alpha 0 loses its green and becomes 0.
    EXPECT_EQ(px.argb, (std::vector<std::uint32_t>{0x800000FF, 0xFF000000, 0xFFFF0000, 0}));

    // With every alpha byte 0 the mask decides instead: 0x40 hides the second pixel of the bottom
    // row, 0x80 the first of the top row, and the others become opaque.
    std::vector<unsigned char> noAlpha = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0};
    std::vector<unsigned char> mask2 = {0x40, 0, 0, 0, 0x80, 0, 0, 0};
    ASSERT_TRUE(DecodeIco(MakeIco(2, 2, 32, {}, noAlpha, mask2), px, error)) << error;
    EXPECT_EQ(px.argb, (std::vector<std::uint32_t>{0, 0xFF000000, 0xFFFF0000, 0}));
}

TEST(DecodeIco, RejectsBrokenFiles) {
    std::vector<std::uint32_t> palette(16, 0);
    // The file is 142 bytes: 22 of headers, 40 of bitmap header, 64 of palette and 8 for each set
    // of rows. Each variant below spoils a copy in one place.
    std::vector<unsigned char> good = MakeIco(2, 2, 4, palette, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0});
    auto cut = good;
    cut.resize(good.size() - 3);
    auto notIcon = good;
    notIcon[2] = 2;  // a cursor file
    auto farOffset = good;
    // Byte 18 is the low byte of the image offset, so the image would start at 255, past the end
    // of the file.
    farOffset[18] = 0xFF;
    auto png = good;
    png[22] = 0x89, png[23] = 'P', png[24] = 'N', png[25] = 'G';
    auto rle = good;
    // Offsets from 22 reach into the bitmap header: 16 is the compression, 14 the bit depth and 4
    // the width. The directory entry keeps its good values, so the decoder has to check the bitmap
    // header itself.
    rle[22 + 16] = 2;
    auto badBits = good;
    badBits[22 + 14] = 5;
    auto zeroWidth = good;
    zeroWidth[22 + 4] = 0;

    struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } const rows[] = {{"empty", {}}, {"cut short", cut},  {"not an icon", notIcon}, {"image outside", farOffset},
                      {"png", png},  {"compressed", rle}, {"odd depth", badBits},   {"zero width", zeroWidth}};
    for (const auto& row : rows) {
        IconPixels px;
        std::string error;
        EXPECT_FALSE(DecodeIco(row.bytes, px, error)) << row.name;
        EXPECT_FALSE(error.empty()) << row.name;
    }
}

TEST(DecodeIco, EveryBuiltInPictureMatchesItsDrawing) {
    // The upper bound is inclusive: kPictureCount is itself the last handle tested.
    for (HICON h = kPictureQuestion; h <= static_cast<HICON>(kPictureCount); ++h) {
        SCOPED_TRACE(std::string(PictureName(h)));
        IconPixels px;
        std::string error;
        ASSERT_TRUE(DecodeIco(PictureIcoBytes(h), px, error)) << error;
        ASSERT_EQ(px.width, kPictureSize);
        ASSERT_EQ(px.height, kPictureSize);
        const Picture drawn = DrawPicture(h);
        for (int y = 0; y < kPictureSize; ++y)
            for (int x = 0; x < kPictureSize; ++x) {
                const std::uint8_t c = drawn.At(x, y);
                std::uint32_t expected = 0;
                // kTransparent has to be ruled out before the palette lookup, as it stands for no
                // colour; any other index must decode as fully opaque.
                if (c != kTransparent) {
                    const Rgb rgb = kStandardPalette[c];
                    expected = 0xFF000000u | (rgb.r << 16) | (rgb.g << 8) | rgb.b;
                }
                ASSERT_EQ(px.argb[y * kPictureSize + x], expected) << "x " << x << " y " << y;
            }
    }
}

}  // namespace
}  // namespace kelvo
