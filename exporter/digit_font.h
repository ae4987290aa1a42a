// The 3 x 5 digit font of the contact sheet's face numbers, for every
// picture of this project that shows face numbers. Header only, so that a
// program draws numbers without linking the contact sheet.
#pragma once

#include "exporter/contact_sheet.h"

/// The digits 0 to 9, five rows of three font pixels each ('#' lit).
inline constexpr const char* kDigitGlyphs[10][kGlyphHeight] = {
    {"###", "#.#", "#.#", "#.#", "###"}, {".#.", "##.", ".#.", ".#.", "###"},
    {"###", "..#", "###", "#..", "###"}, {"###", "..#", "###", "..#", "###"},
    {"#.#", "#.#", "###", "..#", "..#"}, {"###", "#..", "###", "..#", "###"},
    {"###", "#..", "###", "#.#", "###"}, {"###", "..#", "..#", "..#", "..#"},
    {"###", "#.#", "###", "#.#", "###"}, {"###", "#.#", "###", "..#", "###"},
};
