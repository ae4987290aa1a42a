// The tests' writer of bitmaps of every kind the picture reader takes: any
// header size (12-byte OS/2 core to 124-byte V5), depth, compression, colour
// masks and colour table, with the pixel data given as bytes, so that sound
// and broken bitmaps are equally easy to make.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace testpic {

struct Bmp {
  int32_t width = 1;
  int32_t height = 1;  // negative: top row first
  uint16_t bits = 24;
  uint32_t compression = 0;  // 0 BI_RGB, 1 RLE8, 2 RLE4, 3 BI_BITFIELDS, 6 BI_ALPHABITFIELDS
  uint32_t header_size = 40;
  std::vector<uint32_t> palette = {};  // 0xRRGGBB each
  uint32_t colours_used = 0;           // biClrUsed as written
  /// Red, green, blue, alpha: written in the header (52 bytes and more; the
  /// alpha mask from 56), or after a 40-byte header for BI_BITFIELDS (three)
  /// and BI_ALPHABITFIELDS (four).
  std::array<uint32_t, 4> masks = {0, 0, 0, 0};
  std::vector<uint8_t> pixels = {};  // the rows or the RLE stream, as stored
  /// bfOffBits as written, 0 for right after the colour table; the pixels
  /// go there (the bytes between stay 0), so that an offset past the file
  /// or inside the headers is as easy to make as a sound one.
  uint32_t off_bits = 0;
  /// The file's length (and bfSize), 0 for the pixels' end: a shorter file
  /// is cut there, a longer one padded with zeros.
  std::size_t file_size = 0;
};

inline void Put16(std::vector<uint8_t>& out, std::size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void Put32(std::vector<uint8_t>& out, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline std::vector<uint8_t> Write(const Bmp& b) {
  const bool core = b.header_size == 12;
  std::size_t masks_after = 0;
  if (b.header_size == 40 && b.compression == 3) masks_after = 12;
  if (b.header_size == 40 && b.compression == 6) masks_after = 16;
  const std::size_t entry = core ? 3 : 4;
  const std::size_t tables = 14 + b.header_size + masks_after + b.palette.size() * entry;
  const std::size_t off_bits = b.off_bits != 0 ? b.off_bits : tables;
  const std::size_t natural = off_bits + b.pixels.size();
  const std::size_t size = b.file_size != 0 ? b.file_size : natural;
  std::vector<uint8_t> out(std::max({natural, size, tables}), 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<uint32_t>(size));
  Put32(out, 10, static_cast<uint32_t>(off_bits));
  Put32(out, 14, b.header_size);
  if (core) {
    Put16(out, 18, static_cast<uint32_t>(b.width));
    Put16(out, 20, static_cast<uint32_t>(b.height));
    Put16(out, 22, 1);
    Put16(out, 24, b.bits);
  } else {
    Put32(out, 18, static_cast<uint32_t>(b.width));
    Put32(out, 22, static_cast<uint32_t>(b.height));
    Put16(out, 26, 1);
    Put16(out, 28, b.bits);
    Put32(out, 30, b.compression);
    Put32(out, 34, static_cast<uint32_t>(b.pixels.size()));
    Put32(out, 46, b.colours_used);
    const int in_header = b.header_size >= 56 ? 4 : b.header_size >= 52 ? 3 : 0;
    for (int i = 0; i < in_header; ++i) Put32(out, 54 + 4 * i, b.masks[i]);
    for (std::size_t i = 0; i < masks_after / 4; ++i) Put32(out, 54 + 4 * i, b.masks[i]);
  }
  std::size_t at = 14 + b.header_size + masks_after;
  for (const uint32_t colour : b.palette) {
    out[at] = static_cast<uint8_t>(colour);
    out[at + 1] = static_cast<uint8_t>(colour >> 8);
    out[at + 2] = static_cast<uint8_t>(colour >> 16);
    at += entry;
  }
  std::copy(b.pixels.begin(), b.pixels.end(), out.begin() + static_cast<std::ptrdiff_t>(off_bits));
  out.resize(size);
  return out;
}

/// Uncompressed rows of width x height pixels at `bits` a pixel, each row
/// padded to 4 bytes, bottom row first unless top_down. value(x, y), with
/// y = 0 the top row, is the index (1 to 8 bits), 0xRRGGBB (24 bits) or the
/// little-endian pixel (16 and 32 bits).
inline std::vector<uint8_t> Rows(int width, int height, int bits, bool top_down,
                                 const std::function<uint32_t(int x, int y)>& value) {
  const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  std::vector<uint8_t> out(stride * height, 0);
  for (int row = 0; row < height; ++row) {
    const int y = top_down ? row : height - 1 - row;
    uint8_t* line = out.data() + row * stride;
    for (int x = 0; x < width; ++x) {
      const uint32_t v = value(x, y);
      if (bits < 8) {
        const std::size_t bit = static_cast<std::size_t>(x) * bits;
        line[bit / 8] |= static_cast<uint8_t>(v << (8 - bits - bit % 8));
      } else if (bits == 24) {
        line[x * 3] = static_cast<uint8_t>(v);
        line[x * 3 + 1] = static_cast<uint8_t>(v >> 8);
        line[x * 3 + 2] = static_cast<uint8_t>(v >> 16);
      } else {
        for (int i = 0; i < bits / 8; ++i)
          line[x * bits / 8 + i] = static_cast<uint8_t>(v >> (8 * i));
      }
    }
  }
  return out;
}

}  // namespace testpic
