/*
 * Draws the tray pictures into one indexed image, a grid of cells with a label under each picture.
 * ContactSheetRows decides which handle goes where, and DrawContactSheet sizes the sheet from
 * those rows, fills it with paper and draws cell by cell. DrawEnlarged and DrawLabel both write
 * palette indexes through Put. A character the font lacks or a row too long for the grid ends the
 * drawing with an exception.
 */
#include "res/contact_sheet.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/pictures.h"
#include "res/bitmap_font.h"
#include "res/picture_rules.h"

namespace kelvo {

namespace {

constexpr int kScale = 8;
constexpr int kPicturePixels = kPictureSize * kScale;
constexpr int kCheckerSquare = 4;  // half a picture pixel, so transparency never reads as grey
constexpr int kLabelScale = 2;
// One blank column follows each glyph: (5 + 1) * 2 = 12 sheet pixels.
constexpr int kGlyphAdvance = (kGlyphWidth + 1) * kLabelScale;
constexpr int kColumns = 6;
constexpr int kCellWidth = 160;
constexpr int kCellPadding = 8;
constexpr int kLabelGap = 6;
// 8 + 128 + 6 + 18 + 8 = 168 pixels.
constexpr int kCellHeight = kCellPadding + kPicturePixels + kLabelGap + kGlyphHeight * kLabelScale + kCellPadding;
constexpr int kMargin = 16;

// The picture palette first, so picture pixels keep their indexes.
constexpr std::uint8_t kPaper = 16;
constexpr std::uint8_t kCheckerLight = 17;
constexpr std::uint8_t kCheckerDark = 18;
constexpr std::uint8_t kInk = kBlack;

// The order of the appended colours must match kPaper, kCheckerLight and kCheckerDark: they land
// at 16, 17 and 18, right after the 16 standard ones.
std::vector<Rgb> SheetPalette() {
    std::vector<Rgb> palette(kStandardPalette.begin(), kStandardPalette.end());
    palette.push_back({255, 255, 255});  // paper
    palette.push_back({240, 240, 240});  // checker, light
    palette.push_back({204, 204, 204});  // checker, dark
    return palette;
}

// Does no bounds check: x and y must lie within the sheet.
void Put(IndexedImage& sheet, int x, int y, std::uint8_t colour) {
    sheet.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(sheet.width) + static_cast<std::size_t>(x)] =
        colour;
}

void DrawEnlarged(IndexedImage& sheet, const Picture& picture, int left, int top) {
    for (int y = 0; y < kPicturePixels; ++y)
        for (int x = 0; x < kPicturePixels; ++x) {
            // Integer division repeats each picture pixel over an 8 x 8 block. A transparent one
            // shows as 2 x 2 checker squares.
            std::uint8_t colour = picture.At(x / kScale, y / kScale);
            if (colour == kTransparent)
                colour = ((x / kCheckerSquare + y / kCheckerSquare) % 2 == 0) ? kCheckerLight : kCheckerDark;
            Put(sheet, left + x, top + y, colour);
        }
}

void DrawLabel(IndexedImage& sheet, std::string_view text, int centre, int top) {
    // Leaves out the blank column after the last glyph, so the visible text is centred: 7
    // characters take 7 * 12 - 2 = 82 pixels and start 41 left of the centre.
    const int width = static_cast<int>(text.size()) * kGlyphAdvance - kLabelScale;
    int left = centre - width / 2;
    for (char c : text) {
        const std::optional<Glyph> glyph = GlyphOf(c);
        if (!glyph) throw std::invalid_argument(std::string("the label font has no '") + c + "'");
        // Column 0 is bit 4 of a row, hence the mask 0x10 shifted right. Each set bit becomes a 2
        // x 2 block of ink.
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int column = 0; column < kGlyphWidth; ++column)
                if ((*glyph)[row] & (0x10 >> column))
                    for (int dy = 0; dy < kLabelScale; ++dy)
                        for (int dx = 0; dx < kLabelScale; ++dx)
                            Put(sheet, left + column * kLabelScale + dx, top + row * kLabelScale + dy, kInk);
        left += kGlyphAdvance;
    }
}

}  // namespace

std::vector<std::vector<HICON>> ContactSheetRows() {
    std::vector<std::vector<HICON>> rows;
    for (int set = 0; set < kLevelSets; ++set) {
        std::vector<HICON>& row = rows.emplace_back();
        for (int index = 0; index < kLevelIndexes; ++index)
            row.push_back(LevelPicture(set, index));
    }
    for (int index = 0; index < kMinutePictures; ++index) {
        // Also true at index 0, so the minute pictures start a row of their own instead of joining
        // the last level set.
        if (index % kColumns == 0) rows.emplace_back();
        rows.back().push_back(MinutePicture(index));
    }
    rows.push_back({kPictureQuestion, kPictureACLine, kPictureBattery, kPictureApplication});
    return rows;
}

IndexedImage DrawContactSheet() {
    const std::vector<std::vector<HICON>> rows = ContactSheetRows();
    IndexedImage sheet;
    sheet.width = 2 * kMargin + kColumns * kCellWidth;
    sheet.height = 2 * kMargin + static_cast<int>(rows.size()) * kCellHeight;
    sheet.palette = SheetPalette();
    sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * static_cast<std::size_t>(sheet.height), kPaper);

    for (std::size_t r = 0; r < rows.size(); ++r) {
        // The sheet is only kColumns cells wide; a longer row would run past its right edge.
        if (rows[r].size() > kColumns) throw std::logic_error("a contact sheet row is too long");
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const HICON handle = rows[r][c];
            const int cell_left = kMargin + static_cast<int>(c) * kCellWidth;
            const int cell_top = kMargin + static_cast<int>(r) * kCellHeight;
            // Centres the picture in its cell: (160 - 128) / 2 = 16 pixels on either side.
            const int picture_left = cell_left + (kCellWidth - kPicturePixels) / 2;
            const int picture_top = cell_top + kCellPadding;
            DrawEnlarged(sheet, DrawPicture(handle), picture_left, picture_top);
            DrawLabel(sheet, PictureName(handle), cell_left + kCellWidth / 2, picture_top + kPicturePixels + kLabelGap);
        }
    }
    return sheet;
}

}  // namespace kelvo
