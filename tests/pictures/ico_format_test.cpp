// Every committed picture is a plain 16 x 16, 16-colour icon that any icon
// viewer opens, with the standard palette and a mask for transparency.
#include <gtest/gtest.h>

#include <string>

#include "platform/pictures.h"
#include "tests/pictures/ico_reader.h"

namespace kelvo::test {
namespace {

// The standard 16-colour palette in its usual order.
const IconColour kStandard[16] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// The parameter is a picture handle, which is a plain number here.
class IcoFormat : public ::testing::TestWithParam<HICON> {};

TEST_P(IcoFormat, IsOneStandard16x16ImageWithMask) {
    const std::string name(PictureName(GetParam()));
    // An empty name means the handle has no picture, and the path below would be just ".ico".
    ASSERT_FALSE(name.empty());
    const std::vector<std::uint8_t> bytes = ReadBytes(ResDir() / (name + ".ico"));
    DecodedIcon icon;
    // DecodeIco throws on bytes it cannot read. Stopping here keeps the checks below from running
    // on a half-filled icon.
    ASSERT_NO_THROW(icon = DecodeIco(bytes)) << name;

    EXPECT_EQ(icon.images, 1);
    EXPECT_EQ(icon.entry_width, 16);
    EXPECT_EQ(icon.entry_height, 16);
    EXPECT_EQ(icon.entry_colours, 16);
    EXPECT_EQ(icon.entry_planes, 1);
    EXPECT_EQ(icon.entry_bits, 4);
    // The 6-byte directory and one 16-byte entry come first: 6 + 16 = 22. With 296 bytes of image
    // the file has 318.
    EXPECT_EQ(icon.image_offset, 22u);
    EXPECT_EQ(icon.image_offset + icon.image_bytes, bytes.size()) << "the image fills the rest of the file";
    // 40 header + 64 palette + 128 colour + 64 mask
    EXPECT_EQ(icon.image_bytes, 296u);
    EXPECT_EQ(icon.planes, 1);

    // The size is checked before the loop indexes the palette. The order matters as well as the
    // colours, because pixels are stored as indexes.
    ASSERT_EQ(icon.palette.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(icon.palette[i], kStandard[i]) << "palette entry " << i;

    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Where the mask is set, Windows combines the colour with the background by XOR, so
            // only colour 0 leaves the background as it is. Elsewhere the four allowed indexes are
            // positions in kStandard: for example, 9 is {255, 0, 0}.
            const int index = icon.IndexAt(x, y);
            if (icon.MaskedAt(x, y))
                EXPECT_EQ(index, 0) << name << " " << x << "," << y << ": transparent pixels carry colour 0";
            else
                EXPECT_TRUE(index == 0 || index == 9 || index == 10 || index == 11)
                    << name << " " << x << "," << y << " is drawn in colour " << index
                    << "; only black, red, lime and yellow are drawn";
        }
}

// GoogleTest needs unique names made of letters, digits and underscores, which puts the same
// demand on the picture names.
std::string HandleName(const ::testing::TestParamInfo<HICON>& info) { return std::string(PictureName(info.param)); }

// Range leaves out its end, so the + 1 brings in the last handle.
INSTANTIATE_TEST_SUITE_P(AllPictures, IcoFormat, ::testing::Range<HICON>(1, static_cast<HICON>(kPictureCount) + 1),
                         HandleName);

}  // namespace
}  // namespace kelvo::test
