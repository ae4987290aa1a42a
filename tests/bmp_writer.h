// The tests' own BMP writer, independent of the tool's: it writes any
// width, height, depth, offset and length, so that broken bitmaps are as
// easy to make as sound ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "picture_bmp.h"

namespace testbmp {

inline constexpr std::size_t kAreaSize = 2560;  // 80 rows x 32 bytes

/// 2,560 bytes of 4-bit pixels, bottom row first, left pixel high, made
/// from index(x, y) with y = 0 the top row of the picture.
inline std::vector<uint8_t> Area(const std::function<int(int x, int y)>& index) {
  std::vector<uint8_t> area(kAreaSize, 0);
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 64; ++x) {
      const int value = index(x, y) & 0x0F;
      uint8_t& byte = area[(79 - y) * 32 + x / 2];
      byte |= static_cast<uint8_t>(x % 2 ? value : value << 4);
    }
  }
  return area;
}

/// A pseudo-random area of indices 0 to 7.
inline std::vector<uint8_t> RandomArea(uint32_t seed) {
  uint32_t state = seed * 2654435761u + 1;
  return Area([&](int, int) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>(state >> 16) & 7;
  });
}

struct Bitmap {
  int32_t width = 64;
  int32_t height = 80;
  uint16_t bits = 4;
  uint32_t off_bits = 118;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kAreaSize, 0);
  /// Fills the colour table; different seeds give different tables.
  uint8_t palette_seed = 0;
  /// The file's length; 0 means off_bits plus the pixels.
  std::size_t file_size = 0;
};

/// The face bitmap b describes, by the tests' one bitmap writer
/// (picture_bmp.h): a 40-byte header, and the bytes from 54 to the pixels
/// (the colour table of a sound bitmap) filled from palette_seed.
inline std::vector<uint8_t> Write(const Bitmap& b) {
  testpic::Bmp bmp;
  bmp.width = b.width, bmp.height = b.height, bmp.bits = b.bits;
  bmp.off_bits = b.off_bits;
  bmp.pixels = b.pixels;
  bmp.file_size = b.file_size;
  for (std::size_t at = 54; at + 4 <= b.off_bits; at += 4) {
    uint32_t entry = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      entry |= static_cast<uint32_t>(static_cast<uint8_t>((at + k) * 37 + b.palette_seed * 101))
               << (8 * k);
    }
    bmp.palette.push_back(entry);
  }
  return testpic::Write(bmp);
}

/// A sound 4-bit face bitmap of RandomArea(seed).
inline std::vector<uint8_t> SoundBitmap(uint32_t seed) {
  Bitmap b;
  b.pixels = RandomArea(seed);
  return Write(b);
}

/// The slot that a pixel area must become, computed from the slot's
/// definition pixel by pixel: bit p of pixel (x, y)'s index is bit
/// 7 - x % 8 of byte y * 24 + x / 8 * 3 + p.
inline std::vector<uint8_t> ExpectedSlot(const std::vector<uint8_t>& area) {
  std::vector<uint8_t> slot(1920, 0);
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 64; ++x) {
      const uint8_t byte = area[(79 - y) * 32 + x / 2];
      const int index = x % 2 ? byte & 0x0F : byte >> 4;
      for (int p = 0; p < 3; ++p) {
        if (index >> p & 1) slot[y * 24 + x / 8 * 3 + p] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return slot;
}

}  // namespace testbmp
