/*
 * Paints a strip and centres a number on it. Both DrawLabel overloads share one template, in which
 * the image's type selects the RGB or the palette version of Fill.
 */
#include "drawing/label.h"

#include <string>

#include "drawing/digit_font.h"

namespace {

template <typename Image, typename Colour>
void Draw(Image& image, const PixelRect& strip, int32_t number, int scale, Colour strip_colour,
          Colour digit_colour) {
  // The strip goes first, since the digits are painted over it.
  Fill(image, strip, strip_colour);
  const std::string digits = std::to_string(number);
  const int count = static_cast<int>(digits.size());
  // The - 1 drops the gap after the last digit: three digits at scale 2 take (3 * 4 - 1) * 2 = 22
  // pixels, so a strip 64 wide leaves 21 on the left.
  const int width = (count * (kGlyphWidth + 1) - 1) * scale;
  const int left = strip.x + (strip.width - width) / 2;
  const int top = strip.y + (strip.height - kGlyphHeight * scale) / 2;
  for (int d = 0; d < count; ++d) {
    const int glyph_left = left + d * (kGlyphWidth + 1) * scale;
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        if (!DigitGlyphPixel(digits[d] - '0', column, row)) continue;
        Fill(image, {glyph_left + column * scale, top + row * scale, scale, scale}, digit_colour);
      }
    }
  }
}

}  // namespace

void DrawLabel(RgbImage& image, const PixelRect& strip, int32_t number, int scale,
               uint32_t strip_colour, uint32_t digit_colour) {
  Draw(image, strip, number, scale, strip_colour, digit_colour);
}

void DrawLabel(IndexedImage& image, const PixelRect& strip, int32_t number, int scale,
               uint8_t strip_index, uint8_t digit_index) {
  Draw(image, strip, number, scale, strip_index, digit_index);
}
