#include "picture/bmp_pixels.h"

#include <bit>
#include <cstring>

#include "messages/message_codes.h"

namespace bmp {

messages::Message Truncated() { return msg::picture_bmp_truncated(); }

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

/// The little-endian pixel of kBytes (2 or 4) at in, read as one word.
template <int kBytes>
[[gnu::always_inline]] inline uint32_t LoadPixel(const uint8_t* in) {
  uint8_t le[4] = {0, 0, 0, 0};
  std::memcpy(le, in, kBytes);
  return static_cast<uint32_t>(le[0]) | static_cast<uint32_t>(le[1]) << 8 |
         static_cast<uint32_t>(le[2]) << 16 | static_cast<uint32_t>(le[3]) << 24;
}

/// Writes the pixel that the channels red, green, blue and alpha (or
/// opaque, with no alpha mask) make of a 16- or 32-bit pixel at out, as one
/// word; returns its alpha.
[[gnu::always_inline]] inline uint8_t PutMasked(uint32_t pixel, const Channel& red,
                                                const Channel& green, const Channel& blue,
                                                const Channel& alpha, uint8_t* out) {
  const uint8_t rgba[4] = {red.Get(pixel), green.Get(pixel), blue.Get(pixel),
                           alpha.max != 0 ? alpha.Get(pixel) : uint8_t{255}};
  std::memcpy(out, rgba, 4);
  return rgba[3];
}

}  // namespace

void ReadRows(const Header& h, const uint8_t* pixels, int64_t stride, const Palette& palette,
              const Channel (&channels)[4], platform::RgbaImage* image) {
  // What the loops read is first copied into locals: a pixel's store could
  // change anything that is read through a reference, so that each read
  // in the loop would be repeated, and checked by the sanitizers.
  const int64_t width = h.width;
  const int64_t height = h.height;
  const bool top_down = h.top_down;
  const uint32_t bits = h.bits;
  const Channel red = channels[0];
  const Channel green = channels[1];
  const Channel blue = channels[2];
  const Channel alpha = channels[3];
  uint8_t* const rgba = image->rgba.data();
  uint8_t alphas = 0;  // every 16- or 32-bit pixel's alpha ORed
  for (int64_t row = 0; row < height; ++row) {
    const uint8_t* in = pixels + row * stride;
    uint8_t* const out = rgba + (top_down ? row : height - 1 - row) * width * 4;
    switch (bits) {
      case 1:
        for (int64_t x = 0; x < width; ++x) {
          PutIndex(palette, in[x / 8] >> (7 - x % 8) & 1, out + x * 4);
        }
        break;
      case 4:
        PutIndices4(palette, in, width, out);
        break;
      case 8:
        for (int64_t x = 0; x < width; ++x) PutIndex(palette, in[x], out + x * 4);
        break;
      case 24:
        for (int64_t x = 0; x < width; ++x) {
          const uint8_t* bgr = in + x * 3;
          const uint8_t pixel[4] = {bgr[2], bgr[1], bgr[0], 255};
          std::memcpy(out + x * 4, pixel, 4);
        }
        break;
      case 16:
        for (int64_t x = 0; x < width; ++x) {
          alphas |= PutMasked(LoadPixel<2>(in + x * 2), red, green, blue, alpha, out + x * 4);
        }
        break;
      case 32:
        for (int64_t x = 0; x < width; ++x) {
          alphas |= PutMasked(LoadPixel<4>(in + x * 4), red, green, blue, alpha, out + x * 4);
        }
        break;
    }
  }
  if (alpha.max != 0 && alphas == 0) {
    const int64_t count = width * height;
    for (int64_t i = 0; i < count; ++i) rgba[i * 4 + 3] = 255;
  }
}

bool ReadRle(const Header& h, const uint8_t* p, const uint8_t* end, const Palette& palette,
             platform::RgbaImage* image, messages::Message* reason) {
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
      *reason = Truncated();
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
          *reason = Truncated();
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
      *reason = Truncated();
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
