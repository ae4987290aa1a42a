// A label: a strip of one colour with a face number on it, drawn in the
// 3 x 5 digit font (drawing/digit_font.h), each font pixel a square of
// `scale` pixels, the digits one font pixel apart and centred in the strip
// (a pixel to the left and above where the room is odd).
#pragma once

#include <cstdint>

#include "drawing/image.h"

/// Draws the label of number over strip, in the strip's and the digits'
/// colour (0xRRGGBB, or a palette index). REQUIRES: strip lies inside the
/// image and the digits fit in it.
void DrawLabel(RgbImage& image, const PixelRect& strip, int32_t number, int scale,
               uint32_t strip_colour, uint32_t digit_colour);
void DrawLabel(IndexedImage& image, const PixelRect& strip, int32_t number, int scale,
               uint8_t strip_index, uint8_t digit_index);
