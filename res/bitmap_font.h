// A tiny 5 x 7 font (with two rows below for descenders) for the labels of
// the contact sheet: letters, digits and a few marks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kelvo {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 9;  // rows 0..6 above the baseline, 7..8 below

// Each row holds five bits, the leftmost column in bit 4.
using Glyph = std::array<std::uint8_t, kGlyphHeight>;

// Nothing for a character the font lacks.
std::optional<Glyph> GlyphOf(char c);

}  // namespace kelvo
