// The compressor, the file writers and the drawing reject what they cannot
// write, and the compressor's output inflates back with zlib.
#include <gtest/gtest.h>
#include <zlib.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "res/deflate.h"
#include "res/ico_writer.h"
#include "res/picture_rules.h"
#include "res/png_writer.h"

namespace kelvo::test {
namespace {

// The pieces are joined without a separator, so the repeat distance equals the length of the
// piece.
std::vector<std::uint8_t> Repeat(std::string_view piece, std::size_t count) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < count; ++i)
        out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

// A linear congruential generator with a fixed seed, so the bytes are the same on each run. The
// unsigned state wraps at 2^32. Bits 16 to 23 are taken because the lowest bits of such a
// generator repeat quickly. The first state is 3554416254, which gives the byte 220.
std::vector<std::uint8_t> Noise(std::size_t count) {
    std::vector<std::uint8_t> out;
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        out.push_back(static_cast<std::uint8_t>(state >> 16));
    }
    return out;
}

// Repeats farther apart than the 32 KiB window, and nearer.
std::vector<std::uint8_t> FarRepeats() {
    // The second copy starts 40000 bytes after the first, beyond the 32768 that a deflate distance
    // can reach, so the compressor must not refer back to it.
    std::vector<std::uint8_t> block = Noise(40000);
    std::vector<std::uint8_t> out = block;
    out.insert(out.end(), block.begin(), block.end());
    out.insert(out.end(), block.begin(), block.begin() + 1000);
    return out;
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct DeflateCase {
    std::string name;
    std::vector<std::uint8_t> data;
};

// The sizes sit around the limits of deflate: one and two bytes are below the shortest match of 3,
// the long run is far above the longest match of 258, and 70000 bytes of noise exceed the 65535 of
// a stored block. The 14-byte pattern leaves a remainder of 2 when divided by 3.
std::vector<DeflateCase> DeflateCases() {
    return {
        {"Empty", {}},
        {"OneByte", {0x42}},
        {"TwoBytes", {0x00, 0xFF}},
        {"LongRun", std::vector<std::uint8_t>(100000, 7)},
        {"ShortPattern", Repeat("ab", 5000)},
        {"PatternNot3Aligned", Repeat("kelvo battery ", 3000)},
        {"AllByteValues",
         [] {
             // The cast wraps at 256, so the values 0 to 255 come four times in order.
             std::vector<std::uint8_t> v;
             for (int i = 0; i < 256 * 4; ++i)
                 v.push_back(static_cast<std::uint8_t>(i));
             return v;
         }()},
        {"Noise", Noise(70000)},
        {"FarRepeats", FarRepeats()},
    };
}

// GoogleTest finds this by argument lookup and prints it instead of the whole data.
void PrintTo(const DeflateCase& c, std::ostream* os) { *os << c.name << ", " << c.data.size() << " bytes"; }

class Deflate : public ::testing::TestWithParam<DeflateCase> {};

TEST_P(Deflate, InflatesBackWithZlib) {
    const std::vector<std::uint8_t>& data = GetParam().data;
    const std::vector<std::uint8_t> packed = ZlibCompress(data);
    // The spare byte gives the empty case a real buffer and makes output that is one byte too long
    // visible.
    std::vector<std::uint8_t> unpacked(data.size() + 1);
    uLongf size = unpacked.size();
    ASSERT_EQ(uncompress(unpacked.data(), &size, packed.data(), packed.size()), Z_OK);
    unpacked.resize(size);
    EXPECT_TRUE(unpacked == data);
}

// Adler-32 starts from 1 and CRC-32 from 0, so these are also the results for the empty case.
TEST_P(Deflate, ChecksumsAgreeWithZlib) {
    const std::vector<std::uint8_t>& data = GetParam().data;
    EXPECT_EQ(Adler32(data), adler32(1, data.data(), static_cast<uInt>(data.size())));
    EXPECT_EQ(Crc32(data), crc32(0, data.data(), static_cast<uInt>(data.size())));
}

INSTANTIATE_TEST_SUITE_P(Inputs, Deflate, ::testing::ValuesIn(DeflateCases()),
                         [](const auto& info) { return info.param.name; });

// The round trip would also pass if the data were merely stored, so this asks for real
// compression, to under 1 percent.
TEST(Deflate, RunsCompress) { EXPECT_LT(ZlibCompress(std::vector<std::uint8_t>(100000, 0)).size(), 1000u); }

TEST(IcoWriter, ColourOutsideThePaletteIsRejected) {
    Picture picture;
    // Colours run from 0 to 15. Set takes the value without complaint, and EncodeIco has to find
    // it and name the pixel.
    picture.Set(3, 4, 16);
    try {
        EncodeIco(picture);
        FAIL() << "colour 16 was written";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("3,4"), std::string::npos) << e.what();
    }
}

// One image is changed step by step so that a single rule is broken each time. 4 x 2 needs 8
// pixels, so 7 are too few; with two colours the highest index is 1, so 2 is outside. A width of 0
// goes with no pixels, so the count still agrees and only the width is wrong.
TEST(PngWriter, ImagesThatDoNotAddUpAreRejected) {
    IndexedImage image;
    image.width = 4;
    image.height = 2;
    image.palette = {{0, 0, 0}, {255, 255, 255}};
    image.pixels = std::vector<std::uint8_t>(7, 0);
    EXPECT_THROW(EncodePng(image), std::invalid_argument) << "too few pixels";
    image.pixels = std::vector<std::uint8_t>(8, 2);
    EXPECT_THROW(EncodePng(image), std::invalid_argument) << "pixel outside the palette";
    image.palette.clear();
    image.pixels = std::vector<std::uint8_t>(8, 0);
    EXPECT_THROW(EncodePng(image), std::invalid_argument) << "no palette";
    image.palette = {{0, 0, 0}};
    image.width = 0;
    image.pixels.clear();
    EXPECT_THROW(EncodePng(image), std::invalid_argument) << "no width";
}

// The two numbers just outside the valid handles 1 to 100.
TEST(PictureRules, HandlesThatNameNoPictureAreRejected) {
    EXPECT_THROW(DrawPicture(0), std::invalid_argument);
    EXPECT_THROW(DrawPicture(101), std::invalid_argument);
}

}  // namespace
}  // namespace kelvo::test
