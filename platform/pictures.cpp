/*
 * Builds the table of picture names once, on the first lookup, and answers that and later lookups
 * by using the handle as the index.
 */
#include "platform/pictures.h"

#include <array>
#include <string>

namespace kelvo {

namespace {

std::array<std::string, kPictureCount + 1> MakeNames() {
    std::array<std::string, kPictureCount + 1> names;
    names[kPictureQuestion] = "imgQuestion";
    names[kPictureACLine] = "imgACLine";
    names[kPictureBattery] = "imgBattery";
    // Set 8, index 5 fills slot 4 + 8 * 6 + 5 = 57 with "img80_5".
    for (int set = 0; set < kLevelSets; ++set)
        for (int index = 0; index < kLevelIndexes; ++index)
            names[LevelPicture(set, index)] = "img" + std::to_string(set) + "0_" + std::to_string(index);
    for (int i = 0; i < kMinutePictures; ++i)
        names[MinutePicture(i)] = std::string("imgMinute_") + char('0' + i / 10) + char('0' + i % 10);
    names[kPictureApplication] = "kelvo";
    return names;
}

}  // namespace

std::string_view PictureName(HICON handle) {
    static const std::array<std::string, kPictureCount + 1> names = MakeNames();
    // Slot 0 stays unused, so valid handles run from 1 to 100 inclusive.
    if (handle == 0 || handle > static_cast<HICON>(kPictureCount)) return {};
    return names[handle];
}

}  // namespace kelvo
