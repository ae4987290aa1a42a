#include "picture/bmp_pixels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace bmp {

namespace {

/// Writes colour index `index` of the palette at out.
[[gnu::always_inline]] inline void PutIndex(const Palette& palette, unsigned index, uint8_t* out) {
  std::memcpy(out, palette.data() + index, 4);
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
  const bool rle8 = h.compression == kBiRle8;
  int64_t x = 0;
  int64_t row = 0;  // in stream order
  // The pixels of row `row` from x on that a run of count pixels shows.
  const auto shown_pixels = [&](int64_t count, int64_t* shown) {
    const int64_t y = h.top_down ? row : h.height - 1 - row;
    *shown = std::clamp<int64_t>(h.width - x, 0, count);
    return image->rgba.data() + (y * h.width + std::min(x, h.width)) * 4;
  };
  const auto put_opaque = [&](unsigned index, uint8_t* pixel) {
    PutIndex(palette, index, pixel);
    pixel[3] = 255;
  };
  // A run of one index (RLE8) or of two alternating (RLE4): its first two
  // pixels, then what is written so far copied after itself (an even
  // number of pixels each time), so that a run costs a few copies rather
  // than a test per pixel.
  const auto put_run = [&](int64_t count, unsigned first, unsigned second) {
    int64_t shown;
    uint8_t* out = shown_pixels(count, &shown);
    // (Pointers again: their comparisons are not traced.)
    uint8_t* const out_end = out + shown * 4;
    if (out != out_end) {
      put_opaque(first, out);
      if (out + 4 != out_end) {
        put_opaque(second, out + 4);
        for (uint8_t* done = out + 8; done != out_end;) {
          const std::ptrdiff_t copied = std::min(done - out, out_end - done);
          std::memcpy(done, out, static_cast<std::size_t>(copied));
          done += copied;
        }
      }
    }
    x += count;
  };
  // An absolute run of count indices from run, walked by pointers (whose
  // comparisons the fuzz build does not trace, unlike a counter's).
  const auto put = [&](int64_t count, const uint8_t* run) {
    int64_t shown;
    uint8_t* out = shown_pixels(count, &shown);
    uint8_t* const out_end = out + shown * 4;
    if (rle8) {
      for (; out != out_end; out += 4) put_opaque(*run++, out);
    } else {
      for (; out != out_end; out += 4) {
        put_opaque(*run >> 4, out);
        out += 4;
        if (out == out_end) break;
        put_opaque(*run++ & 15, out);
      }
    }
    x += count;
  };
  while (row < h.height) {
    if (end - p < 2) {
      *reason = kTruncated;
      return false;
    }
    const unsigned count = p[0];
    const unsigned code = p[1];
    p += 2;
    if (count > 0) {  // a run of one index (RLE8) or of two alternating (RLE4)
      if (rle8) {
        put_run(count, code, code);
      } else {
        put_run(count, code >> 4, code & 15);
      }
    } else if (code == 0) {  // end of line
      x = 0;
      ++row;
    } else if (code == 1) {  // end of bitmap
      return true;
    } else if (code == 2) {  // delta: right and down
      if (end - p < 2) {
        *reason = kTruncated;
        return false;
      }
      x += p[0];
      row += p[1];
      p += 2;
    } else {  // an absolute run of `code` indices, padded to a 16-bit boundary
      const int64_t bytes = rle8 ? code : (code + 1) / 2;
      if (end - p < bytes) {
        *reason = kTruncated;
        return false;
      }
      put(code, p);
      p += std::min<int64_t>(bytes + (bytes & 1), end - p);
    }
  }
  return true;
}

}  // namespace bmp
