// The plain pictures that the programs draw (the contact sheet, the
// preview) before they are encoded: RGB pixels, or palette indices with
// their palette; and the filling of a rectangle in either.
#pragma once

#include <cstdint>
#include <vector>

/// A picture of 8-bit RGB pixels, top row first, 3 bytes a pixel.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

/// A picture of palette indices, top row first, 1 byte a pixel, and its
/// palette of at most 256 colours as 0xRRGGBB.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> indices;
  std::vector<uint32_t> palette;
};

/// A rectangle of pixels: its top-left corner and its size.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

/// Fills rect with one colour (0xRRGGBB) or one palette index.
/// REQUIRES: rect lies inside the image.
void Fill(RgbImage& image, const PixelRect& rect, uint32_t rgb);
void Fill(IndexedImage& image, const PixelRect& rect, uint8_t index);
