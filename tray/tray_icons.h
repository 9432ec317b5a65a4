// The two notification-area icons of the main form: their records, the
// memory of the last update, and the three methods that add, change and
// delete them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/types.h"

namespace kelvo {

struct Engine;

constexpr std::uint32_t kLevelIconId = 1;
constexpr std::uint32_t kTimeIconId = 2;
constexpr std::uint32_t kTrayCallbackMessage = 512;

struct TrayIconFields {
    NOTIFYICONDATA LevelIcon{};
    NOTIFYICONDATA TimeIcon{};
    std::int16_t LastMinutes = 0;
    std::string LastTip;
};

void DisplayIcon(Engine& engine);
void ChangeIcon(Engine& engine, const std::int16_t& n, const std::string& s);
void EraseIcon(Engine& engine);

// The picture choice, by minute code and battery percent.
HICON LevelPictureFor(std::int16_t n, std::uint8_t batteryLifePercent);
HICON TimePictureFor(std::int16_t n);

// Fills szTip: the text in the code page, cut at a character boundary to at
// most 63 bytes, then a NUL, then spaces.
void SetTip(NOTIFYICONDATA& record, std::string_view utf8, CodePage cp);

}  // namespace kelvo
