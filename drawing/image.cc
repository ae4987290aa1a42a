/*
 * Paints a rectangle row by row through pointers straight into the image's vector; nothing is
 * clipped, so a rect must already lie inside.
 */
#include "drawing/image.h"

#include <algorithm>
#include <cstddef>

void Fill(RgbImage& image, const PixelRect& rect, uint32_t rgb) {
  const uint8_t colour[3] = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                             static_cast<uint8_t>(rgb)};
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    // In an image 10 wide, x = 2 and y = 3 start at byte (3 * 10 + 2) * 3 = 96.
    uint8_t* pixel = &image.pixels[(static_cast<std::size_t>(y) * image.width + rect.x) * 3];
    for (int x = 0; x < rect.width; ++x, pixel += 3) std::copy(colour, colour + 3, pixel);
  }
}

void Fill(IndexedImage& image, const PixelRect& rect, uint8_t index) {
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    uint8_t* row = &image.indices[static_cast<std::size_t>(y) * image.width + rect.x];
    std::fill(row, row + rect.width, index);
  }
}
