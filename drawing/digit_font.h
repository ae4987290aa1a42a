// The 3 x 5 digit font of the face numbers that every picture of this
// project shows (the contact sheet, the preview).
#pragma once

/// Digits are 3 x 5 font pixels, one font pixel apart.
inline constexpr int kGlyphWidth = 3;
inline constexpr int kGlyphHeight = 5;

/// The digits 0 to 9, five rows of three font pixels each ('#' lit).
inline constexpr const char* kDigitGlyphs[10][kGlyphHeight] = {
    {"###", "#.#", "#.#", "#.#", "###"}, {".#.", "##.", ".#.", ".#.", "###"},
    {"###", "..#", "###", "#..", "###"}, {"###", "..#", "###", "..#", "###"},
    {"#.#", "#.#", "###", "..#", "..#"}, {"###", "#..", "###", "..#", "###"},
    {"###", "#..", "###", "#.#", "###"}, {"###", "..#", "..#", "..#", "..#"},
    {"###", "#.#", "###", "#.#", "###"}, {"###", "#.#", "###", "..#", "###"},
};

/// Whether font pixel (column, row) of a digit (0 to 9) is set:
/// 0 <= column < kGlyphWidth, 0 <= row < kGlyphHeight; false outside.
constexpr bool DigitGlyphPixel(int digit, int column, int row) {
  return digit >= 0 && digit <= 9 && column >= 0 && column < kGlyphWidth && row >= 0 &&
         row < kGlyphHeight && kDigitGlyphs[digit][row][column] == '#';
}
