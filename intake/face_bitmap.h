// The face bitmap as this tool writes it: a Windows BMP of 64 x 80 pixels at
// 4 bits per pixel, bottom row first, with the 40-byte info header and a
// 16-entry colour table whose first eight entries are the bank's colours.
//
//   offset 0    file header, 14 bytes ("BM", file size, bfOffBits 118)
//   offset 14   info header, 40 bytes (64, +80, 1 plane, 4 bits, no compression)
//   offset 54   colour table, 16 x 4 bytes (blue, green, red, 0)
//   offset 118  pixel array, 80 rows x 32 bytes     (2,678 bytes in all)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "intake/plane_codec.h"

inline constexpr std::size_t kFaceBitmapPixelOffset = 14 + 40 + 16 * 4;
inline constexpr std::size_t kFaceBitmapSize = kFaceBitmapPixelOffset + kPixelAreaSize;

/// The default colour of index i (0 to 7) as 0xRRGGBB: blue if bit 0 is set,
/// red if bit 1, green if bit 2, each at full intensity.
constexpr uint32_t DefaultColour(int index) {
  return (index & 1 ? 0x0000FFu : 0u) | (index & 2 ? 0xFF0000u : 0u) | (index & 4 ? 0x00FF00u : 0u);
}

/// The whole bitmap file for a pixel area (bottom row first, two pixels a
/// byte, left pixel in the high nibble).
std::vector<uint8_t> EncodeFaceBitmap(const uint8_t pixel_area[kPixelAreaSize]);
