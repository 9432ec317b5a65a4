/*
 * Checks which pictures and tip the two tray icons get and which notifications reach the platform.
 * A minute code and a percentage select the level picture, the minute code alone selects the time
 * picture, and SetTip encodes the text into the fixed-size field. DisplayIcon adds the pair,
 * ChangeIcon modifies both when the code or tip differs from what it remembers, and EraseIcon
 * deletes them. The recorded notifications are examined in the order sent.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "engine_fixture.h"
#include "platform/pictures.h"
#include "tray/tray_icons.h"

namespace kelvo {
namespace {

using testing::EngineTest;

std::string Name(HICON h) { return std::string(PictureName(h)); }

TEST(PictureChoice, LevelSetByPercent) {
    // The percentage is rounded down to tens and stops at 90, so 100 and the 255 of an unknown
    // level both show the fullest picture.
    const std::pair<int, const char*> cases[] = {
        {90, "img90_0"}, {89, "img80_0"},  {10, "img10_0"},  {9, "img00_0"},
        {0, "img00_0"},  {255, "img90_0"}, {100, "img90_0"}, {50, "img50_0"},
    };
    for (const auto& [percent, name] : cases)
        EXPECT_EQ(Name(LevelPictureFor(0, static_cast<std::uint8_t>(percent))), name) << percent;
}

TEST(PictureChoice, ByMinuteCode) {
    struct Case {
        std::int16_t n;
        std::uint8_t percent;
        const char* level;
        const char* time;
    };
    // The digit after the level is the number of full hours, or 5 for the negative codes. The time
    // picture follows the minutes within the hour, one by one up to 30 and then in steps of five:
    // 59 gives 30 + 29 / 5 = 35. So 95 is one hour and 35 minutes, which selects img10_1 and
    // imgMinute_31, and 299 selects hour 4 and again picture 35.
    const Case cases[] = {
        {-2, 85, "img80_5", "imgACLine"},     {-1, 50, "img50_5", "imgBattery"},   {0, 12, "img10_0", "imgMinute_00"},
        {29, 12, "img10_0", "imgMinute_29"},  {30, 12, "img10_0", "imgMinute_30"}, {34, 12, "img10_0", "imgMinute_30"},
        {35, 12, "img10_0", "imgMinute_31"},  {59, 12, "img10_0", "imgMinute_35"}, {60, 12, "img10_1", "imgMinute_00"},
        {64, 12, "img10_1", "imgMinute_00"},  {89, 12, "img10_1", "imgMinute_25"}, {95, 12, "img10_1", "imgMinute_31"},
        {299, 12, "img10_4", "imgMinute_35"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Name(LevelPictureFor(c.n, c.percent)), c.level) << c.n;
        EXPECT_EQ(Name(TimePictureFor(c.n)), c.time) << c.n;
    }
}

TEST(PictureNames, EveryHandleNamesOneFile) {
    std::set<std::string> names;
    // Valid handles run from 1 to kPictureCount. Two handles sharing a name would leave the set
    // smaller than the count.
    for (HICON h = 1; h <= static_cast<HICON>(kPictureCount); ++h)
        names.insert(Name(h));
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kPictureCount));
    EXPECT_EQ(Name(LevelPicture(9, 5)), "img90_5");
    EXPECT_EQ(Name(MinutePicture(35)), "imgMinute_35");
    // Handles just outside the range, 0 and one past the last, give an empty name.
    EXPECT_EQ(Name(0), "");
    EXPECT_EQ(Name(kPictureCount + 1), "");
}

TEST(Tip, FieldHoldsTextNulAndSpaces) {
    NOTIFYICONDATA r{};
    SetTip(r, "AC駆動中(52%)", CodePage::Cp932);
    // Three two-byte characters and seven ASCII ones make 13 bytes, so the NUL sits at index 13
    // and the spaces start at 14.
    const std::string expected = "AC\x8B\xEC\x93\xAE\x92\x86(52%)";
    EXPECT_EQ(TipBytes(r), expected);
    EXPECT_EQ(r.szTip[expected.size()], '\0');
    for (std::size_t i = expected.size() + 1; i < sizeof r.szTip; ++i)
        EXPECT_EQ(r.szTip[i], ' ') << i;
}

TEST(Tip, LongTextIsCutAtACharacterBoundary) {
    // 40 two-byte characters are 80 bytes in CP932 and 120 in UTF-8.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "残";
    // The extra byte shifts all later characters by one, so the same limit falls at a different
    // place within a character.
    const std::string prefixed = "a" + text;
    struct Case {
        const std::string* text;
        CodePage cp;
        std::size_t bytes;
    };
    const Case cases[] = {
        {&text, CodePage::Cp932, 62},      // 31 characters; the 32nd would end at byte 64
        {&prefixed, CodePage::Cp932, 63},  // 'a' and 31 characters
        {&text, CodePage::Utf8, 63},       // 21 characters of three bytes
        {&prefixed, CodePage::Utf8, 61},   // 'a' and 20 characters
    };
    // A cut inside a character would show in the byte count and again as a replacement character,
    // EF BF BD in UTF-8, after decoding.
    for (const Case& c : cases) {
        NOTIFYICONDATA r{};
        SetTip(r, *c.text, c.cp);
        EXPECT_EQ(TipBytes(r).size(), c.bytes);
        EXPECT_EQ(r.szTip[c.bytes], '\0');
        // What is left decodes without a broken character.
        EXPECT_EQ(FromAnsi(TipBytes(r), c.cp).find("\xEF\xBF\xBD"), std::string::npos);
    }
}

class TrayTest : public EngineTest {};

TEST_F(TrayTest, DisplayIconAddsLevelThenTimeWithQuestionMarks) {
    InitMonitor(engine);
    DisplayIcon(engine);
    ASSERT_EQ(platform.notifies.size(), 2u);
    const NOTIFYICONDATA& level = platform.notifies[0].data;
    const NOTIFYICONDATA& time = platform.notifies[1].data;
    EXPECT_EQ(platform.notifies[0].message, NIM_ADD);
    EXPECT_EQ(level.cbSize, 88u);
    EXPECT_EQ(level.uID, 1u);
    // Flag 2 marks only the icon field as valid. The time icon's 7 adds the callback message and
    // the tip, so mouse messages and the tip belong to that icon alone.
    EXPECT_EQ(level.uFlags, 2u);
    EXPECT_EQ(level.uCallbackMessage, 0u);
    EXPECT_EQ(level.hIcon, kPictureQuestion);
    EXPECT_EQ(level.hWnd, platform.FormHandle(FormId::frmKelvo));
    EXPECT_EQ(platform.notifies[1].message, NIM_ADD);
    EXPECT_EQ(time.uID, 2u);
    EXPECT_EQ(time.uFlags, 7u);
    EXPECT_EQ(time.uCallbackMessage, 512u);
    EXPECT_EQ(time.hIcon, kPictureQuestion);
    EXPECT_EQ(TipBytes(time), "");
}

TEST_F(TrayTest, ChangeIconSendsOnlyWhenCodeOrTipChanges) {
    Start();
    ChangeIcon(engine, 0, "");  // equals the memory at load
    EXPECT_TRUE(platform.notifies.empty());

    // The level picture takes its percentage from here and not from the tip text: 85 with code -2
    // gives img80_5.
    S().PowerStatus.BatteryLifePercent = 85;
    ChangeIcon(engine, -2, "AC駆動中(85%)");
    ASSERT_EQ(platform.notifies.size(), 2u);
    EXPECT_EQ(platform.notifies[0].message, NIM_MODIFY);
    EXPECT_EQ(Name(platform.notifies[0].data.hIcon), "img80_5");
    EXPECT_EQ(Name(platform.notifies[1].data.hIcon), "imgACLine");
    EXPECT_EQ(TipBytes(platform.notifies[1].data), "AC駆動中(85%)");

    // A new percentage alone sends nothing, but it is used as soon as something else triggers a
    // change: when the tip moves to 86%, the level picture becomes img00_5, from the 5 set here.
    S().PowerStatus.BatteryLifePercent = 5;  // the percent plays no part
    ChangeIcon(engine, -2, "AC駆動中(85%)");
    EXPECT_EQ(platform.notifies.size(), 2u);

    ChangeIcon(engine, -2, "AC駆動中(86%)");
    EXPECT_EQ(platform.notifies.size(), 4u);
    EXPECT_EQ(Name(platform.notifies[2].data.hIcon), "img00_5");
    EXPECT_EQ(engine.tray.LastTip, "AC駆動中(86%)");
}

TEST_F(TrayTest, EraseIconDeletesTimeThenLevel) {
    Start();
    EraseIcon(engine);
    // Start leaves no recorded notifications, so both entries come from EraseIcon. They go in the
    // reverse of the order in which DisplayIcon adds them.
    ASSERT_EQ(platform.notifies.size(), 2u);
    EXPECT_EQ(platform.notifies[0].message, NIM_DELETE);
    EXPECT_EQ(platform.notifies[0].data.uID, 2u);
    EXPECT_EQ(platform.notifies[1].message, NIM_DELETE);
    EXPECT_EQ(platform.notifies[1].data.uID, 1u);
}

}  // namespace
}  // namespace kelvo
