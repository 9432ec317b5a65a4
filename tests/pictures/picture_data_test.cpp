// The pictures built into the program are the committed files, one to one
// with the picture handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pictures.h"
#include "res/picture_data.h"
#include "tests/pictures/ico_reader.h"

namespace kelvo::test {
namespace {

// Fails when a committed picture changes and the built-in data does not follow. The name links the
// two sides: the handle gives the name, and the name gives the file.
TEST(PictureData, EveryHandleCarriesItsCommittedFile) {
    for (HICON handle = 1; handle <= static_cast<HICON>(kPictureCount); ++handle) {
        const std::string name(PictureName(handle));
        const std::span<const unsigned char> embedded = PictureIcoBytes(handle);
        const std::vector<std::uint8_t> file = ReadBytes(ResDir() / (name + ".ico"));
        // A span has no comparison of its own, so the bytes are copied into a vector, which
        // compares length and content.
        EXPECT_TRUE(std::vector<std::uint8_t>(embedded.begin(), embedded.end()) == file)
            << "handle " << handle << " (" << name << ")";
    }
}

TEST(PictureData, ByNameGivesTheSameBytes) {
    const std::span<const unsigned char> by_handle = PictureIcoBytes(kPictureApplication);
    const std::span<const unsigned char> by_name = PictureIcoBytesNamed("kelvo");
    // Compares addresses, not content: both lookups must lead to the same array.
    EXPECT_EQ(by_name.data(), by_handle.data());
    EXPECT_EQ(by_name.size(), by_handle.size());
}

// Handles 0 and kPictureCount + 1 lie just outside the range. "img00" is a set without an index,
// and the contact sheet is in res/ but has no handle.
TEST(PictureData, UnknownPicturesAreEmpty) {
    EXPECT_TRUE(PictureIcoBytes(0).empty());
    EXPECT_TRUE(PictureIcoBytes(static_cast<HICON>(kPictureCount) + 1).empty());
    EXPECT_TRUE(PictureIcoBytesNamed("").empty());
    EXPECT_TRUE(PictureIcoBytesNamed("img00").empty());
    EXPECT_TRUE(PictureIcoBytesNamed("contact-sheet").empty());
}

}  // namespace
}  // namespace kelvo::test
