#include "picture/bmp_pixels.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace bmp {

namespace {

/// Writes colour index `index` of the palette at out (opaque, as every
/// entry is).
[[gnu::always_inline]] inline void PutIndex(const Palette& palette, unsigned index, uint8_t* out) {
  std::memcpy(out, palette.data() + index, 4);
}

/// Writes count pixels of 4-bit indices from in at out, the left one of
/// each byte in its high nibble.
[[gnu::always_inline]] inline void PutIndices4(const Palette& palette, const uint8_t* in,
                                               int64_t count, uint8_t* out) {
  for (; count >= 2; count -= 2, out += 8) {
    const unsigned pair = *in++;
    PutIndex(palette, pair >> 4, out);
    PutIndex(palette, pair & 15, out + 4);
  }
  if (count != 0) PutIndex(palette, *in >> 4, out);
}

/// Writes count pixels at out that alternate between colour indices first
/// and second, a pair of pixels at a time.
[[gnu::always_inline]] inline void PutRun(const Palette& palette, unsigned first, unsigned second,
                                          int64_t count, uint8_t* out) {
  // The two pixels as one word, first at the lower address: values in
  // registers, not an array on the stack, each access to which the
  // sanitizers would check.
  uint32_t left;
  uint32_t right;
  std::memcpy(&left, palette.data() + first, 4);
  std::memcpy(&right, palette.data() + second, 4);
  const uint64_t pair = std::endian::native == std::endian::little ? left | uint64_t{right} << 32
                                                                   : uint64_t{left} << 32 | right;
  for (; count >= 2; count -= 2, out += 8) std::memcpy(out, &pair, 8);
  if (count != 0) std::memcpy(out, &left, 4);
}

}  // namespace

void ReadRows(const Header& h, const uint8_t* pixels, int64_t stride, const Palette& palette,
              const Channel (&channels)[4], platform::RgbaImage* image) {
  const int64_t width = h.width;
  for (int64_t row = 0; row < h.height; ++row) {
    const uint8_t* in = pixels + row * stride;
    const int64_t y = h.top_down ? row : h.height - 1 - row;
    uint8_t* out = image->rgba.data() + y * width * 4;
    uint8_t* const out_end = out + width * 4;
    switch (h.bits) {
      case 1:
      case 4:
      case 8: {
        const unsigned bits = h.bits;
        const unsigned index_mask = (1u << bits) - 1;
        uint64_t bit = 0;
        for (; out != out_end; out += 4, bit += bits) {
          const unsigned index = in[bit / 8] >> (8 - bits - bit % 8) & index_mask;
          PutIndex(palette, index, out);
        }
        break;
      }
      case 24:
        for (; out != out_end; in += 3, out += 4) {
          out[0] = in[2];
          out[1] = in[1];
          out[2] = in[0];
          out[3] = 255;
        }
        break;
      case 16:
      case 32: {
        const int step = h.bits == 16 ? 2 : 4;
        for (; out != out_end; in += step, out += 4) {
          const uint32_t pixel = step == 2 ? Le16(in) : Le32(in);
          out[0] = channels[0].Get(pixel);
          out[1] = channels[1].Get(pixel);
          out[2] = channels[2].Get(pixel);
          out[3] = channels[3].max ? channels[3].Get(pixel) : 255;
        }
        break;
      }
    }
  }
  if (channels[3].max != 0) {
    bool all_clear = true;
    for (std::size_t i = 3; i < image->rgba.size() && all_clear; i += 4) {
      all_clear = image->rgba[i] == 0;
    }
    if (all_clear) {
      for (std::size_t i = 3; i < image->rgba.size(); i += 4) image->rgba[i] = 255;
    }
  }
}

bool ReadRle(const Header& h, const uint8_t* p, const uint8_t* end, const Palette& palette,
             platform::RgbaImage* image, std::string* reason) {
  // One loop over the tokens, its state in locals: lambdas that captured
  // it by reference are not inlined under the sanitizers, which then check
  // each read of a captured variable.
  const bool rle8 = h.compression == kBiRle8;
  const int64_t width = h.width;
  const int64_t height = h.height;
  const bool top_down = h.top_down;
  uint8_t* const rgba = image->rgba.data();
  int64_t x = 0;
  int64_t row = 0;  // in stream order
  while (row < height) {
    if (end - p < 2) {
      *reason = kTruncated;
      return false;
    }
    const unsigned count = p[0];
    const unsigned code = p[1];
    p += 2;
    if (count == 0 && code < 3) {
      if (code == 0) {  // end of line
        x = 0;
        ++row;
      } else if (code == 1) {  // end of bitmap
        return true;
      } else {  // delta: right and down
        if (end - p < 2) {
          *reason = kTruncated;
          return false;
        }
        x += p[0];
        row += p[1];
        p += 2;
      }
      continue;
    }
    // A run of count pixels, or an absolute run of `code` indices: the
    // pixels of it that lie within row `row`, from x on.
    const int64_t run = count > 0 ? count : code;
    const int64_t y = top_down ? row : height - 1 - row;
    // (Conditionals rather than std::min, whose reference arguments kept
    // the locals in the sanitizers' checked stack frame.)
    const int64_t shown = x >= width ? 0 : run < width - x ? run : width - x;
    uint8_t* out = rgba + (y * width + (x < width ? x : width)) * 4;
    x += run;
    if (count > 0) {  // one index (RLE8) or two alternating (RLE4)
      PutRun(palette, rle8 ? code : code >> 4, rle8 ? code : code & 15, shown, out);
      continue;
    }
    // An absolute run, padded to a 16-bit boundary.
    const int64_t bytes = rle8 ? code : (code + 1) / 2;
    if (end - p < bytes) {
      *reason = kTruncated;
      return false;
    }
    if (rle8) {
      for (int64_t i = 0; i < shown; ++i) PutIndex(palette, p[i], out + i * 4);
    } else {
      PutIndices4(palette, p, shown, out);
    }
    const int64_t padded = bytes + (bytes & 1);
    p += padded < end - p ? padded : end - p;
  }
  return true;
}

}  // namespace bmp
