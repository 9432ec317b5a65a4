// The tray pictures and their handles. A handle names one picture file of
// res/ (its name without ".ico"), so the engine, kelvo-replay and the desktop
// tray all agree on what an icon shows.
#pragma once

#include <string_view>

#include "platform/types.h"

namespace kelvo {

constexpr HICON kPictureQuestion = 1;    // imgQuestion
constexpr HICON kPictureACLine = 2;      // imgACLine
constexpr HICON kPictureBattery = 3;     // imgBattery
constexpr HICON kPictureLevelFirst = 4;  // img00_0 .. img90_5
constexpr int kLevelSets = 10;
constexpr int kLevelIndexes = 6;
constexpr HICON kPictureMinuteFirst = kPictureLevelFirst + kLevelSets * kLevelIndexes;  // 64
constexpr int kMinutePictures = 36;
constexpr HICON kPictureApplication = kPictureMinuteFirst + kMinutePictures;  // 100: kelvo
constexpr int kPictureCount = 100;

// set 0..9 (img00..img90), index 0..5 (hours digit 0..4, 5 the question mark)
constexpr HICON LevelPicture(int set, int index) {
    return kPictureLevelFirst + static_cast<HICON>(set * kLevelIndexes + index);
}
constexpr HICON MinutePicture(int index) { return kPictureMinuteFirst + static_cast<HICON>(index); }

// "img80_5", "imgMinute_31", "kelvo", ...; "" for a handle that names nothing.
std::string_view PictureName(HICON handle);

}  // namespace kelvo
