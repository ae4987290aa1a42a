// The BMP reader's pixel decoding, for bmp_reader.cc alone: the rows of an
// uncompressed bitmap and the RLE8/RLE4 stream, once the headers, the
// colour masks and the colour table are read. A translation unit of its
// own, so that the fuzz build can trace the header parsing's comparisons
// (its magic numbers) but not those of the loops over every pixel and RLE
// token (fuzz/CMakeLists.txt).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/picture_codec.h"

namespace bmp {

// biCompression
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiJpeg = 4;
constexpr uint32_t kBiPng = 5;
constexpr uint32_t kBiAlphaBitfields = 6;

/// The reason of a file that ends before its pixels do ("truncated BMP
/// file"), in the messages' language.
messages::Message Truncated();

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

/// What the headers say of the pixels.
struct Header {
  uint32_t header_size = 0;
  int64_t width = 0;
  int64_t height = 0;  // always positive here; top_down says the row order
  bool top_down = false;
  uint32_t bits = 0;
  uint32_t compression = kBiRgb;
  uint32_t colours_used = 0;
  uint64_t off_bits = 0;
};

/// One colour channel of a 16- or 32-bit pixel: its mask, and the scale of
/// the masked value to 0..255.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint64_t max = 0;  // the largest masked value; 0 for an empty mask

  uint8_t Get(uint32_t pixel) const {
    if (max == 0) return 0;
    const uint64_t value = (pixel & mask) >> shift;
    return static_cast<uint8_t>((value * 255 + max / 2) / max);
  }
};

/// The colour table as RGBA pixels, every entry opaque; 256 entries, those
/// past the file's table black.
using Palette = std::array<std::array<uint8_t, 4>, 256>;

/// Decodes the rows of an uncompressed bitmap of h.bits (1, 4, 8: indices
/// into palette; 16, 32: the channels red, green, blue, alpha; 24) into
/// image, whose size is set and whose rgba holds h.width x h.height pixels
/// (their values do not matter: every one is written). When channels[3] is
/// an alpha mask but every pixel came out fully transparent, the picture is
/// made opaque. REQUIRES: pixels holds every row, each stride bytes apart
/// (the last one may lack its padding).
void ReadRows(const Header& h, const uint8_t* pixels, int64_t stride, const Palette& palette,
              const Channel (&channels)[4], platform::RgbaImage* image);

/// Decodes the RLE8 or RLE4 stream from p to end into image, whose rgba
/// holds h.width x h.height transparent pixels (all zeros): the pixels that
/// the stream does not set stay so. False with Truncated() when the stream
/// ends inside a token.
bool ReadRle(const Header& h, const uint8_t* p, const uint8_t* end, const Palette& palette,
             platform::RgbaImage* image, messages::Message* reason);

}  // namespace bmp
