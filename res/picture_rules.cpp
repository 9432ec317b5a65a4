/*
 * Turns a picture handle into pixels by choosing a few shapes and painting them from constant
 * tables of inclusive coordinates. DrawPicture finds the handle's range, works out which bands,
 * digit or minutes it stands for, and passes the picture by reference through the drawing helpers,
 * which all end in Picture::Set. The shapes of one picture occupy separate pixels, so the order of
 * the helpers does not matter as long as the tables keep them apart.
 */
#include "res/picture_rules.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/pictures.h"
#include "res/palette.h"

namespace kelvo {

namespace {

// A filled rectangle, inclusive on both ends. Character cells give columns
// relative to the cell's left column.
struct Area {
    int x_first;
    int x_last;
    int y_first;
    int y_last;
};

struct Segment {
    char name;
    Area area;
};

// A cell is six columns wide, 0 to 5, and uses rows 2 to 14. No two segments share a pixel, and
// the corners and the ends of the middle row stay blank, so neighbouring strokes never touch edge
// to edge.
constexpr Segment kSegments[] = {
    {'a', {1, 4, 2, 2}},    // top
    {'b', {5, 5, 3, 7}},    // upper right
    {'c', {5, 5, 9, 13}},   // lower right
    {'d', {1, 4, 14, 14}},  // bottom
    {'e', {0, 0, 9, 13}},   // lower left
    {'f', {0, 0, 3, 7}},    // upper left
    {'g', {1, 4, 8, 8}},    // middle
};

struct Character {
    char character;
    std::string_view segments;
};

// The lookup is case-sensitive: 'C' and 'c' are separate forms, tall and short. A new character
// needs only a row here, spelled with names from kSegments.
constexpr Character kCharacters[] = {
    {'0', "abcdef"}, {'1', "bc"},      {'2', "abdeg"},  {'3', "abcdg"},  {'4', "bcfg"}, {'5', "acdfg"}, {'6', "acdefg"},
    {'7', "abc"},    {'8', "abcdefg"}, {'9', "abcdfg"}, {'A', "abcefg"}, {'C', "adef"}, {'d', "bcdeg"}, {'c', "deg"},
};

// With six columns to a cell, the characters cover columns 2 to 7 and 9 to 14, leaving column 8
// free between them.
constexpr int kFirstCell = 2;   // left column of the first of two characters
constexpr int kSecondCell = 9;  // and of the second, also of the hours digit

struct Dot {
    int x;
    int y;
};

// Column 0 lies outside both cells, so the colon can stand before two digits.
constexpr Dot kColon[] = {{0, 5}, {0, 11}};

constexpr Area kBatteryOutline[] = {
    {3, 5, 3, 3},    // terminal cap
    {1, 3, 4, 4},    // left shoulder
    {5, 7, 4, 4},    // right shoulder
    {1, 1, 5, 13},   // left side
    {7, 7, 5, 13},   // right side
    {1, 7, 14, 14},  // bottom
};

// Inside the outline, filled from the bottom; the top band also fills the
// one pixel inside the cap.
constexpr Area kBottomBand = {2, 6, 11, 13};
// The three bands are three rows each and together fill rows 5 to 13 between the side walls,
// without overlap.
constexpr Area kMiddleBand = {2, 6, 8, 10};
constexpr Area kTopBand = {2, 6, 5, 7};
constexpr Dot kCapInside = {4, 4};

using Band = std::optional<std::uint8_t>;  // empty: left transparent

struct Bands {
    Band bottom;
    Band middle;
    Band top;
};

// One row per level set, img00 to img90: each band passes red, yellow, lime.
constexpr Bands kSetBands[kLevelSets] = {
    {{}, {}, {}},         {kRed, {}, {}},     {kYellow, {}, {}},    {kLime, {}, {}},         {kLime, kRed, {}},
    {kLime, kYellow, {}}, {kLime, kLime, {}}, {kLime, kLime, kRed}, {kLime, kLime, kYellow}, {kLime, kLime, kLime},
};

// The one battery that shows all three colours at once; no row of kSetBands has this combination.
constexpr Bands kApplicationBands = {kLime, kYellow, kRed};

// Question marks as rows of column spans, strokes two pixels wide.
struct Span {
    int x_first;
    int x_last;
};

// Rows y_first to y_last share the same spans; second is present where the hook has two sides. {4,
// 5, {9, 10}, Span{13, 14}} paints columns 9 to 10 and 13 to 14 on rows 4 and 5.
struct QuestionRows {
    int y_first;
    int y_last;
    Span first;
    std::optional<Span> second;
};

// Stays within columns 9 to 14, the second character cell, so it fits beside the battery, which
// ends at column 7. Rows 11 and 12 are left out to separate the dot from the stroke.
constexpr QuestionRows kSmallQuestion[] = {
    {2, 2, {11, 12}, {}}, {3, 3, {10, 13}, {}}, {4, 5, {9, 10}, Span{13, 14}}, {6, 6, {13, 14}, {}},
    {7, 7, {13, 14}, {}}, {8, 8, {12, 13}, {}}, {9, 10, {11, 12}, {}},         {13, 14, {11, 12}, {}},
};

constexpr QuestionRows kLargeQuestion[] = {
    {2, 2, {6, 9}, {}},  {3, 3, {5, 6}, Span{9, 10}}, {4, 5, {4, 5}, Span{10, 11}}, {6, 6, {4, 5}, Span{10, 11}},
    {7, 7, {9, 10}, {}}, {8, 8, {8, 9}, {}},          {9, 10, {7, 8}, {}},          {13, 14, {7, 8}, {}},
};

// The offset moves columns only. Segment 'b' at column 5 lands on column 14 when drawn with
// kSecondCell.
void Fill(Picture& picture, Area area, std::uint8_t colour, int x_offset = 0) {
    for (int y = area.y_first; y <= area.y_last; ++y)
        for (int x = area.x_first; x <= area.x_last; ++x)
            picture.Set(x + x_offset, y, colour);
}

void DrawCharacter(Picture& picture, char character, int cell) {
    for (const Character& c : kCharacters) {
        if (c.character != character) continue;
        for (const Segment& segment : kSegments)
            if (c.segments.find(segment.name) != std::string_view::npos) Fill(picture, segment.area, kRed, cell);
        return;
    }
    throw std::invalid_argument(std::string("no seven-segment form for '") + character + "'");
}

// Takes 0 to 9. A digit of 10 would become ':', which has no form, and DrawCharacter would throw.
void DrawDigit(Picture& picture, int digit, int cell) { DrawCharacter(picture, static_cast<char>('0' + digit), cell); }

void DrawColon(Picture& picture) {
    for (Dot dot : kColon)
        picture.Set(dot.x, dot.y, kRed);
}

void DrawBattery(Picture& picture, const Bands& bands) {
    for (Area area : kBatteryOutline)
        Fill(picture, area, kBlack);
    if (bands.bottom) Fill(picture, kBottomBand, *bands.bottom);
    if (bands.middle) Fill(picture, kMiddleBand, *bands.middle);
    if (bands.top) {
        Fill(picture, kTopBand, *bands.top);
        picture.Set(kCapInside.x, kCapInside.y, *bands.top);
    }
}

void DrawQuestion(Picture& picture, std::span<const QuestionRows> rows) {
    for (const QuestionRows& row : rows) {
        Fill(picture, {row.first.x_first, row.first.x_last, row.y_first, row.y_last}, kRed);
        if (row.second) Fill(picture, {row.second->x_first, row.second->x_last, row.y_first, row.y_last}, kRed);
    }
}

// imgMinute index 0..29 shows itself; 30..35 show 30, 35, ... 55.
int MinutesShown(int index) { return index < 30 ? index : 30 + (index - 30) * 5; }

}  // namespace

// The range tests depend on the level handles coming before the minute handles, and those before
// kPictureApplication.
Picture DrawPicture(HICON handle) {
    Picture picture;
    if (handle == kPictureQuestion) {
        DrawQuestion(picture, kLargeQuestion);
    } else if (handle == kPictureACLine) {
        DrawCharacter(picture, 'A', kFirstCell);
        DrawCharacter(picture, 'C', kSecondCell);
    } else if (handle == kPictureBattery) {
        DrawCharacter(picture, 'd', kFirstCell);
        DrawCharacter(picture, 'c', kSecondCell);
    } else if (handle >= kPictureLevelFirst && handle < kPictureMinuteFirst) {
        // Level handles run set by set, kLevelIndexes to a set. An offset of 2 * kLevelIndexes + 3
        // gives set 2, a yellow bottom band, and index 3, the digit 3.
        const int set = static_cast<int>(handle - kPictureLevelFirst) / kLevelIndexes;
        const int index = static_cast<int>(handle - kPictureLevelFirst) % kLevelIndexes;
        DrawBattery(picture, kSetBands[set]);
        if (index == 5)
            DrawQuestion(picture, kSmallQuestion);
        else
            DrawDigit(picture, index, kSecondCell);
    } else if (handle >= kPictureMinuteFirst && handle < kPictureApplication) {
        // Index 32 means 30 + 2 * 5 = 40 minutes, drawn as 4 and 0. Index 5 is drawn as 0 and 5,
        // so both cells are filled for every minute picture.
        const int minutes = MinutesShown(static_cast<int>(handle - kPictureMinuteFirst));
        DrawColon(picture);
        DrawDigit(picture, minutes / 10, kFirstCell);
        DrawDigit(picture, minutes % 10, kSecondCell);
    } else if (handle == kPictureApplication) {
        DrawBattery(picture, kApplicationBands);
        DrawQuestion(picture, kSmallQuestion);
    } else {
        throw std::invalid_argument("no picture has handle " + std::to_string(handle));
    }
    return picture;
}

}  // namespace kelvo
