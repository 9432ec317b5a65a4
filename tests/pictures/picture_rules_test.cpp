// The committed pictures, read back with the test's own reader, against the
// rules they are drawn by: bands per set, seven-segment characters, question
// marks, the colon, the cap pixel, and nothing drawn anywhere else.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pictures.h"
#include "tests/pictures/ico_reader.h"

namespace kelvo::test {
namespace {

// A picture as 16 rows of 16 marks: '.' transparent, 'K' black, 'R' red,
// 'Y' yellow, 'L' lime, '?' any other colour.
using Art = std::array<std::string, 16>;

// Decodes a picture on first use and keeps it, since many tests ask for the same one. The returned
// reference stays valid because a std::map does not move its entries when others are added. A file
// that cannot be read throws before anything is cached.
const Art& Drawn(const std::string& name) {
    static std::map<std::string, Art> cache;
    auto found = cache.find(name);
    if (found != cache.end()) return found->second;
    const DecodedIcon icon = DecodeIco(ReadBytes(ResDir() / (name + ".ico")));
    Art art;
    for (int y = 0; y < 16; ++y) {
        art[y].assign(16, '.');
        for (int x = 0; x < 16; ++x) {
            // A masked pixel keeps its '.', whatever colour is stored under it.
            if (icon.MaskedAt(x, y)) continue;
            const IconColour c = icon.ColourAt(x, y);
            // No expected picture contains '?', so a colour outside the four makes the comparison
            // fail.
            char mark = '?';
            if (c == IconColour{0, 0, 0}) mark = 'K';
            if (c == IconColour{255, 0, 0}) mark = 'R';
            if (c == IconColour{255, 255, 0}) mark = 'Y';
            if (c == IconColour{0, 255, 0}) mark = 'L';
            art[y][x] = mark;
        }
    }
    return cache.emplace(name, art).first->second;
}

// One indented line per row, so that a failure shows both pictures as they look.
std::string Show(const Art& art) {
    std::ostringstream out;
    for (const std::string& row : art)
        out << "  " << row << "\n";
    return out.str();
}

// In handle order, starting from 1 because 0 is no picture.
std::vector<std::string> AllNames() {
    std::vector<std::string> names;
    for (HICON h = 1; h <= static_cast<HICON>(kPictureCount); ++h)
        names.emplace_back(PictureName(h));
    return names;
}

// ---- The rules, written out in the test's own form ----

// The seven segments in a character cell: columns x0 to x0+5, rows 2 to 14.
constexpr int kCellTop = 2;
// The letter at [r][dx] is the segment that owns the pixel, at picture row r + 2 and column x0 +
// dx. Segment a is therefore row 2, columns x0 + 1 to x0 + 4. A space belongs to no segment and
// stays transparent in every character, which leaves the corners open.
constexpr std::string_view kCell[13] = {
    " aaaa ",  // 2
    "f    b",  // 3
    "f    b",  // 4
    "f    b",  // 5
    "f    b",  // 6
    "f    b",  // 7
    " gggg ",  // 8
    "e    c",  // 9
    "e    c",  // 10
    "e    c",  // 11
    "e    c",  // 12
    "e    c",  // 13
    " dddd ",  // 14
};

// The segments string lists the lit letters of kCell; their order does not matter, as it is only
// searched.
struct CharacterSegments {
    char character;
    std::string_view segments;
};

constexpr CharacterSegments kCharacters[] = {
    {'0', "abcdef"}, {'1', "bc"},      {'2', "abdeg"},  {'3', "abcdg"},  {'4', "bcfg"}, {'5', "acdfg"}, {'6', "acdefg"},
    {'7', "abc"},    {'8', "abcdefg"}, {'9', "abcdfg"}, {'A', "abcefg"}, {'C', "adef"}, {'d', "bcdeg"}, {'c', "deg"},
};

// An unknown character is recorded as a failure and then treated as having nothing lit.
// ADD_FAILURE is used because a fatal assertion cannot return a value from this function.
std::string_view SegmentsOf(char c) {
    for (const CharacterSegments& entry : kCharacters)
        if (entry.character == c) return entry.segments;
    ADD_FAILURE() << "no segments for " << c;
    return {};
}

// The battery on columns 0 to 7: K outline, T top band with the pixel inside
// the cap, M middle band, B bottom band.
constexpr std::string_view kBattery[16] = {
    "........", "........", "........", "...KKK..",  // 0-3
    ".KKKTKKK", ".KTTTTTK", ".KTTTTTK", ".KTTTTTK",  // 4-7
    ".KMMMMMK", ".KMMMMMK", ".KMMMMMK", ".KBBBBBK",  // 8-11
    ".KBBBBBK", ".KBBBBBK", ".KKKKKKK", "........",  // 12-15
};

// Band colours, '.' for an empty band.
struct SetBands {
    std::string_view set;  // name prefix, "kelvo" for the application icon
    char bottom;
    char middle;
    char top;
};

// The colours are listed from the bottom up, while kBattery is read from the top down. The entry
// for img00 must stay first, because BandsOf falls back on it.
constexpr SetBands kSets[] = {
    {"img00", '.', '.', '.'}, {"img10", 'R', '.', '.'}, {"img20", 'Y', '.', '.'}, {"img30", 'L', '.', '.'},
    {"img40", 'L', 'R', '.'}, {"img50", 'L', 'Y', '.'}, {"img60", 'L', 'L', '.'}, {"img70", 'L', 'L', 'R'},
    {"img80", 'L', 'L', 'Y'}, {"img90", 'L', 'L', 'L'}, {"kelvo", 'L', 'Y', 'R'},
};

// Covers columns 9 to 14, so it fits beside the battery, which ends at column 7.
const Art kSmallQuestion = {
    "................", "................", "...........RR...", "..........RRRR..",  // 0-3
    ".........RR..RR.", ".........RR..RR.", ".............RR.", ".............RR.",  // 4-7
    "............RR..", "...........RR...", "...........RR...", "................",  // 8-11
    "................", "...........RR...", "...........RR...", "................",  // 12-15
};

// Covers columns 4 to 11, the middle of an otherwise empty picture.
const Art kLargeQuestion = {
    "................", "................", "......RRRR......", ".....RR..RR.....",  // 0-3
    "....RR....RR....", "....RR....RR....", "....RR....RR....", ".........RR.....",  // 4-7
    "........RR......", ".......RR.......", ".......RR.......", "................",  // 8-11
    "................", ".......RR.......", ".......RR.......", "................",  // 12-15
};

// What imgMinute_30 .. imgMinute_35 show.
constexpr int kHalfHourMinutes[6] = {30, 35, 40, 45, 50, 55};

// The index must be 0 to 35. Up to 29 it is the minute itself; after that the table applies: 33
// gives kHalfHourMinutes[3] = 45.
int MinutesShown(int index) { return index < 30 ? index : kHalfHourMinutes[index - 30]; }

// ---- A whole picture composed from those rules ----

Art Blank() {
    Art art;
    for (std::string& row : art)
        row.assign(16, '.');
    return art;
}

// Only lit pixels are written, so the rest of the cell keeps what was there. The cell is 6 wide,
// so x0 may be at most 10. The callers use 2 and 9, which fill columns 2 to 7 and 9 to 14 and
// leave column 8 as a gap.
void PutCharacter(Art& art, char c, int x0) {
    const std::string_view on = SegmentsOf(c);
    for (int r = 0; r < 13; ++r)
        for (int dx = 0; dx < 6; ++dx) {
            const char segment = kCell[r][dx];
            if (segment != ' ' && on.find(segment) != std::string_view::npos) art[kCellTop + r][x0 + dx] = 'R';
        }
}

// Columns 0 to 7 are overwritten in full, the '.' marks included, so the battery has to go in
// before anything that should lie on top of it.
void PutBattery(Art& art, const SetBands& bands) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            char mark = kBattery[y][x];
            // The colours are never 'M' or 'B', so a mark replaced here is not replaced again by
            // the tests that follow. An empty band puts in '.', which makes it transparent.
            if (mark == 'T') mark = bands.top;
            if (mark == 'M') mark = bands.middle;
            if (mark == 'B') mark = bands.bottom;
            art[y][x] = mark;
        }
}

// A '.' in the layer lets the picture below show through, so a layer can add or recolour pixels
// but not clear them.
void PutOver(Art& art, const Art& layer) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (layer[y][x] != '.') art[y][x] = layer[y][x];
}

// The search needs the exact set name, without "_" and the index. An unknown set is reported as a
// failure, and the first entry is returned only because a reference must refer to something.
const SetBands& BandsOf(std::string_view set) {
    for (const SetBands& bands : kSets)
        if (bands.set == set) return bands;
    ADD_FAILURE() << "no bands for " << set;
    return kSets[0];
}

// The picture's meaning comes from its name alone.
Art Expected(const std::string& name) {
    // Starts fully transparent, so any pixel that no rule draws is expected to be transparent too.
    Art art = Blank();
    if (name == "imgQuestion") {
        PutOver(art, kLargeQuestion);
    } else if (name == "imgACLine") {
        PutCharacter(art, 'A', 2);
        PutCharacter(art, 'C', 9);
    } else if (name == "imgBattery") {
        PutCharacter(art, 'd', 2);
        PutCharacter(art, 'c', 9);
    } else if (name == "kelvo") {
        PutBattery(art, BandsOf("kelvo"));
        PutOver(art, kSmallQuestion);
    } else if (name.starts_with("imgMinute_")) {
        // "imgMinute_" has 10 characters, so the number starts at position 10. For imgMinute_31
        // the index 31 becomes 35, drawn as '3' at column 2 and '5' at column 9. Minutes below 10
        // get a leading 0, since 5 / 10 = 0.
        const int minutes = MinutesShown(std::stoi(name.substr(10)));
        // The colon, two dots to the left of the tens digit.
        art[5][0] = 'R';
        art[11][0] = 'R';
        PutCharacter(art, static_cast<char>('0' + minutes / 10), 2);
        PutCharacter(art, static_cast<char>('0' + minutes % 10), 9);
    } else {  // img<set>_<index>
        // In "img40_3" the first five characters are the set and position 6 is the index. Indexes
        // 0 to 4 are drawn as digits, and 5 is the question mark.
        PutBattery(art, BandsOf(name.substr(0, 5)));
        const int index = name.at(6) - '0';
        if (index == 5)
            PutOver(art, kSmallQuestion);
        else
            PutCharacter(art, static_cast<char>('0' + index), 9);
    }
    return art;
}

// ---- Whole pictures: everything outside the rules stays transparent ----

TEST(PictureRules, EveryPictureShowsItsRulesAndNothingElse) {
    // A mismatch does not stop the loop, so one run lists every wrong picture.
    for (const std::string& name : AllNames()) {
        const Art& drawn = Drawn(name);
        const Art expected = Expected(name);
        EXPECT_EQ(drawn, expected) << name << " drawn:\n" << Show(drawn) << "expected:\n" << Show(expected);
    }
}

// Pictures checked by eye against the rules, pixel for pixel.
struct Golden {
    std::string_view name;
    Art art;
};

// These rows are typed out and do not pass through Expected. A mistake in kCell, kBattery or kSets
// therefore shows up here, even if the drawing code makes the same one.
const Golden kGolden[] = {
    {"img80_5",  // lime, lime, yellow with the small question mark
     {"................", "................", "...........RR...", "...KKK....RRRR..", ".KKKYKKK.RR..RR.",
      ".KYYYYYK.RR..RR.", ".KYYYYYK.....RR.", ".KYYYYYK.....RR.", ".KLLLLLK....RR..", ".KLLLLLK...RR...",
      ".KLLLLLK...RR...", ".KLLLLLK........", ".KLLLLLK........", ".KLLLLLK...RR...", ".KKKKKKK...RR...",
      "................"}},
    {"img40_3",
     {"................", "................", "..........RRRR..", "...KKK........R.", ".KKK.KKK......R.",
      ".K.....K......R.", ".K.....K......R.", ".K.....K......R.", ".KRRRRRK..RRRR..", ".KRRRRRK......R.",
      ".KRRRRRK......R.", ".KLLLLLK......R.", ".KLLLLLK......R.", ".KLLLLLK......R.", ".KKKKKKK..RRRR..",
      "................"}},
    {"imgMinute_31",  // :35
     {"................", "................", "...RRRR...RRRR..", ".......R.R......", ".......R.R......",
      "R......R.R......", ".......R.R......", ".......R.R......", "...RRRR...RRRR..", ".......R......R.",
      ".......R......R.", "R......R......R.", ".......R......R.", ".......R......R.", "...RRRR...RRRR..",
      "................"}},
    {"imgACLine",
     {"................", "................", "...RRRR...RRRR..", "..R....R.R......", "..R....R.R......",
      "..R....R.R......", "..R....R.R......", "..R....R.R......", "...RRRR.........", "..R....R.R......",
      "..R....R.R......", "..R....R.R......", "..R....R.R......", "..R....R.R......", "..........RRRR..",
      "................"}},
    {"imgBattery",  // d c
     {"................", "................", "................", ".......R........", ".......R........",
      ".......R........", ".......R........", ".......R........", "...RRRR...RRRR..", "..R....R.R......",
      "..R....R.R......", "..R....R.R......", "..R....R.R......", "..R....R.R......", "...RRRR...RRRR..",
      "................"}},
    {"kelvo",
     {"................", "................", "...........RR...", "...KKK....RRRR..", ".KKKRKKK.RR..RR.",
      ".KRRRRRK.RR..RR.", ".KRRRRRK.....RR.", ".KRRRRRK.....RR.", ".KYYYYYK....RR..", ".KYYYYYK...RR...",
      ".KYYYYYK...RR...", ".KLLLLLK........", ".KLLLLLK........", ".KLLLLLK...RR...", ".KKKKKKK...RR...",
      "................"}},
};

// Prints just the name, as the rows are already shown by the failure message.
void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

class GoldenPicture : public ::testing::TestWithParam<Golden> {};

// Drawn is called twice, but the second call is answered from its cache.
TEST_P(GoldenPicture, MatchesPixelForPixel) {
    const std::string name(GetParam().name);
    EXPECT_EQ(Drawn(name), GetParam().art) << name << " drawn:\n" << Show(Drawn(name));
}

INSTANTIATE_TEST_SUITE_P(Pictures, GoldenPicture, ::testing::ValuesIn(kGolden),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Battery bands per set, and the cap pixel ----

struct Band {
    // Both rows are part of the band.
    std::string_view band;
    int y_first;
    int y_last;
};

// The rows are those of B, M and T in kBattery. The single T in row 4 is left out here and has a
// test of its own.
constexpr Band kBands[] = {{"bottom", 11, 13}, {"middle", 8, 10}, {"top", 5, 7}};

// The application icon is a set with one picture. The other sets have six, such as img40_0 to
// img40_5, which share one battery.
std::vector<std::string> PicturesOf(std::string_view set) {
    if (set == "kelvo") return {"kelvo"};
    std::vector<std::string> names;
    for (int index = 0; index < 6; ++index)
        names.push_back(std::string(set) + "_" + std::to_string(index));
    return names;
}

void PrintTo(const SetBands& s, std::ostream* os) { *os << s.set; }

class Battery : public ::testing::TestWithParam<SetBands> {};

TEST_P(Battery, EachBandHasTheColourOfItsSet) {
    const SetBands& set = GetParam();
    for (const std::string& name : PicturesOf(set.set)) {
        const Art& art = Drawn(name);
        for (const Band& band : kBands) {
            // Anything that is neither "bottom" nor "middle" counts as the top, so a new name in
            // kBands needs its own branch.
            const char want = band.band == "bottom" ? set.bottom : band.band == "middle" ? set.middle : set.top;
            // The outline takes columns 1 and 7, so the inside is columns 2 to 6: 3 rows of 5, or
            // 15 pixels a band.
            for (int y = band.y_first; y <= band.y_last; ++y)
                for (int x = 2; x <= 6; ++x)
                    EXPECT_EQ(art[y][x], want) << name << " " << band.band << " band at " << x << "," << y;
        }
    }
}

TEST_P(Battery, CapPixelTakesTheTopBand) {
    const SetBands& set = GetParam();
    // Row 4 of kBattery is ".KKKTKKK", and its gap in the outline is at column 4. An empty top
    // band leaves that pixel transparent.
    for (const std::string& name : PicturesOf(set.set))
        EXPECT_EQ(Drawn(name)[4][4], set.top) << name;
}

// Band pixels are passed over here. With the two tests above, every pixel of columns 0 to 7 is
// checked.
TEST_P(Battery, OutlineIsBlack) {
    const SetBands& set = GetParam();
    for (const std::string& name : PicturesOf(set.set)) {
        const Art& art = Drawn(name);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                if (kBattery[y][x] == 'K') {
                    EXPECT_EQ(art[y][x], 'K') << name << " outline at " << x << "," << y;
                } else if (kBattery[y][x] == '.') {
                    EXPECT_EQ(art[y][x], '.') << name << " outside the battery at " << x << "," << y;
                }
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, Battery, ::testing::ValuesIn(kSets),
                         [](const auto& info) { return std::string(info.param.set); });

// ---- Seven-segment characters, segment by segment ----

struct CharacterCase {
    std::string picture;
    int x0;
    char character;
};

// 36 minute pictures with two digits give 72 cases, ten sets with the digits 0 to 4 give 50, and
// the two letter pairs give 4: 126 in all.
std::vector<CharacterCase> CharacterCases() {
    std::vector<CharacterCase> cases;
    for (int index = 0; index < 36; ++index) {
        // The index has two digits in the name, so 7 becomes "07". The first digit is wrapped in a
        // string because adding two char values would give a number.
        const std::string name = "imgMinute_" + std::string(1, char('0' + index / 10)) + char('0' + index % 10);
        const int minutes = MinutesShown(index);
        cases.push_back({name, 2, static_cast<char>('0' + minutes / 10)});
        cases.push_back({name, 9, static_cast<char>('0' + minutes % 10)});
    }
    // The application icon shows no digit, and index 5 of a set shows the question mark, so both
    // are left out.
    for (const SetBands& set : kSets)
        if (set.set != "kelvo")
            for (int digit = 0; digit <= 4; ++digit)
                cases.push_back(
                    {std::string(set.set) + "_" + std::to_string(digit), 9, static_cast<char>('0' + digit)});
    cases.push_back({"imgACLine", 2, 'A'});
    cases.push_back({"imgACLine", 9, 'C'});
    cases.push_back({"imgBattery", 2, 'd'});
    cases.push_back({"imgBattery", 9, 'c'});
    return cases;
}

void PrintTo(const CharacterCase& c, std::ostream* os) {
    *os << c.picture << " '" << c.character << "' at x0 = " << c.x0;
}

class Character : public ::testing::TestWithParam<CharacterCase> {};

// Goes through the 13 x 6 cell once per segment and once more for the spaces, so each of its 78
// pixels is checked exactly once. Unlit segments are checked as well: a '0' with its middle bar g
// drawn would fail.
TEST_P(Character, ShowsExactlyItsSegments) {
    const CharacterCase& c = GetParam();
    const Art& art = Drawn(c.picture);
    const std::string_view on = SegmentsOf(c.character);
    for (char segment : std::string_view("abcdefg")) {
        const bool lit = on.find(segment) != std::string_view::npos;
        for (int r = 0; r < 13; ++r)
            for (int dx = 0; dx < 6; ++dx)
                if (kCell[r][dx] == segment) {
                    EXPECT_EQ(art[kCellTop + r][c.x0 + dx], lit ? 'R' : '.')
                        << c.picture << " '" << c.character << "' segment " << segment << (lit ? " on" : " off")
                        << " at " << c.x0 + dx << "," << kCellTop + r;
                }
    }
    for (int r = 0; r < 13; ++r)
        for (int dx = 0; dx < 6; ++dx)
            if (kCell[r][dx] == ' ') {
                EXPECT_EQ(art[kCellTop + r][c.x0 + dx], '.')
                    << c.picture << " between segments at " << c.x0 + dx << "," << kCellTop + r;
            }
}

// Gives names such as imgMinute_31_at_9_5. The column is needed because both digits can be equal:
// imgMinute_11 shows '1' at 2 and at 9.
INSTANTIATE_TEST_SUITE_P(Cells, Character, ::testing::ValuesIn(CharacterCases()), [](const auto& info) {
    return info.param.picture + "_at_" + std::to_string(info.param.x0) + "_" + info.param.character;
});

// Each character appears somewhere, so a wrong entry in the character table
// cannot hide behind a picture that never uses it.
TEST(Character, EveryCharacterIsUsed) {
    std::string seen;
    for (const CharacterCase& c : CharacterCases())
        seen += c.character;
    // The opposite mistake, a character in use without a table entry, is reported by SegmentsOf.
    for (const CharacterSegments& entry : kCharacters)
        EXPECT_NE(seen.find(entry.character), std::string::npos) << entry.character;
}

// ---- The question marks, row by row ----

struct QuestionCase {
    // The picture name also serves as the test's name, so a picture can appear only once in the
    // list.
    std::string picture;
    // Points at one of the constant patterns above, which outlive all tests, so copying a case
    // does not copy the rows.
    const Art* art;
    int x_first;  // the columns the question mark owns
};

// Ten sets with index 5, the application icon and imgQuestion: 12 cases. The small mark is
// compared from column 8, because the battery before it differs from set to set; the large one has
// the picture to itself and is compared from column 0.
std::vector<QuestionCase> QuestionCases() {
    std::vector<QuestionCase> cases;
    for (const SetBands& set : kSets)
        if (set.set != "kelvo") cases.push_back({std::string(set.set) + "_5", &kSmallQuestion, 8});
    cases.push_back({"kelvo", &kSmallQuestion, 8});
    cases.push_back({"imgQuestion", &kLargeQuestion, 0});
    return cases;
}

void PrintTo(const QuestionCase& q, std::ostream* os) { *os << q.picture; }

class QuestionMark : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(QuestionMark, RowByRow) {
    const QuestionCase& q = GetParam();
    const Art& art = Drawn(q.picture);
    // Both rows are cut at the same column, so transparent pixels around the mark are compared too
    // and a stray pixel there fails.
    for (int y = 0; y < 16; ++y)
        EXPECT_EQ(art[y].substr(q.x_first), (*q.art)[y].substr(q.x_first)) << q.picture << " row " << y;
}

INSTANTIATE_TEST_SUITE_P(Pictures, QuestionMark, ::testing::ValuesIn(QuestionCases()),
                         [](const auto& info) { return info.param.picture; });

// ---- The colon: only the minute pictures have it ----

TEST(Colon, TwoRedPixelsInColumnZeroOfEveryMinutePicture) {
    // All pictures are visited, not only the minute ones, so a dot in column 0 of a battery or
    // letter picture fails as well.
    for (const std::string& name : AllNames()) {
        const bool minute = name.starts_with("imgMinute_");
        const Art& art = Drawn(name);
        for (int y = 0; y < 16; ++y) {
            // For other pictures dot is false in every row, so the whole column must be
            // transparent.
            const bool dot = minute && (y == 5 || y == 11);
            EXPECT_EQ(art[y][0], dot ? 'R' : '.') << name << " column 0, row " << y;
            // Column 1 is the gap between the colon and the tens digit, which starts at column 2.
            // It is left unchecked in other pictures because the battery outline runs through it.
            if (minute) {
                EXPECT_EQ(art[y][1], '.') << name << " column 1, row " << y;
            }
        }
    }
}

}  // namespace
}  // namespace kelvo::test
