#include "picture/bmp_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;  // OS/2 1.x BITMAPCOREHEADER
constexpr uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER

// biCompression
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiJpeg = 4;
constexpr uint32_t kBiPng = 5;
constexpr uint32_t kBiAlphaBitfields = 6;

constexpr const char kTruncated[] = "truncated BMP file";

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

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

/// False when the mask's bits are not one contiguous run.
bool MakeChannel(uint32_t mask, Channel* channel) {
  channel->mask = mask;
  if (mask == 0) return true;
  channel->shift = std::countr_zero(mask);
  const uint32_t run = mask >> channel->shift;
  if ((run & (run + 1)) != 0) return false;
  channel->max = run;
  return true;
}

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

bool ReadHeader(const uint8_t* bytes, std::size_t size, Header* h, std::string* reason) {
  if (size < kFileHeaderSize + 4) {
    *reason = kTruncated;
    return false;
  }
  h->off_bits = Le32(bytes + 10);
  h->header_size = Le32(bytes + 14);
  switch (h->header_size) {
    case kCoreHeaderSize:
    case kInfoHeaderSize:
    case 52:   // BITMAPV2INFOHEADER: the RGB masks
    case 56:   // BITMAPV3INFOHEADER: and the alpha mask
    case 108:  // BITMAPV4HEADER
    case 124:  // BITMAPV5HEADER
      break;
    default:
      *reason = "unsupported BMP header of " + std::to_string(h->header_size) + " bytes";
      return false;
  }
  if (size < kFileHeaderSize + h->header_size) {
    *reason = kTruncated;
    return false;
  }
  const uint8_t* info = bytes + kFileHeaderSize;
  if (h->header_size == kCoreHeaderSize) {
    h->width = Le16(info + 4);
    h->height = Le16(info + 6);
    h->bits = Le16(info + 10);
  } else {
    h->width = static_cast<int32_t>(Le32(info + 4));
    h->height = static_cast<int32_t>(Le32(info + 8));
    h->bits = Le16(info + 14);
    h->compression = Le32(info + 16);
    h->colours_used = Le32(info + 32);
  }
  if (h->height < 0) {
    h->top_down = true;
    h->height = -h->height;  // 64-bit: even INT32_MIN turns positive
  }
  if (h->width <= 0 || h->height == 0) {
    *reason = "corrupt BMP header (picture of " + std::to_string(h->width) + " x " +
              std::to_string(h->height) + " pixels)";
    return false;
  }
  switch (h->bits) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      *reason = "unsupported BMP of " + std::to_string(h->bits) + " bits a pixel";
      return false;
  }
  const std::string bits = std::to_string(h->bits) + " bits a pixel";
  switch (h->compression) {
    case kBiRgb:
      return true;
    case kBiRle8:
    case kBiRle4:
      if (h->bits != (h->compression == kBiRle8 ? 8u : 4u)) {
        *reason = std::string("corrupt BMP header (") +
                  (h->compression == kBiRle8 ? "RLE8" : "RLE4") + " at " + bits + ")";
        return false;
      }
      return true;
    case kBiBitfields:
    case kBiAlphaBitfields:
      if (h->bits != 16 && h->bits != 32) {
        *reason = "corrupt BMP header (colour masks at " + bits + ")";
        return false;
      }
      return true;
    case kBiJpeg:
    case kBiPng:
      *reason = "unsupported BMP holding a JPEG or PNG picture";
      return false;
    default:
      *reason = "unsupported BMP compression " + std::to_string(h->compression);
      return false;
  }
}

using Palette = std::array<std::array<uint8_t, 4>, 256>;

/// Writes colour index `index` of the palette at out.
[[gnu::always_inline]] inline void PutIndex(const Palette& palette, unsigned index, uint8_t* out) {
  std::memcpy(out, palette.data() + index, 4);
}

/// The rows of an uncompressed bitmap. REQUIRES: the file holds them all.
void ReadRows(const Header& h, const uint8_t* pixels, int64_t stride, const Palette& palette,
              const Channel (&channels)[4], platform::RgbaImage* image) {
  const int64_t width = h.width;
  for (int64_t row = 0; row < h.height; ++row) {
    const uint8_t* in = pixels + row * stride;
    const int64_t y = h.top_down ? row : h.height - 1 - row;
    uint8_t* out = image->rgba.data() + y * width * 4;
    // Each row walked by pointers (whose comparisons the fuzz build does
    // not trace, unlike a counter's).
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
}

/// An RLE8 or RLE4 stream. Pixels it does not set stay transparent.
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

}  // namespace

bool LooksLikeBmp(const uint8_t* bytes, std::size_t size) {
  return size >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

bool ReadBmp(const uint8_t* bytes, std::size_t size, const platform::PixelLimit& limit,
             platform::RgbaImage* image, std::string* reason) {
  if (!LooksLikeBmp(bytes, size)) {
    *reason = "not a BMP file";
    return false;
  }
  Header h;
  if (!ReadHeader(bytes, size, &h, reason)) return false;
  if (!platform::WithinPixelLimit(h.width, h.height, limit, reason)) return false;

  // The colour masks: in the header from V2 on, else (BI_BITFIELDS) after it.
  uint64_t tables = kFileHeaderSize + h.header_size;
  Channel channels[4];
  uint32_t masks[4] = {0, 0, 0, 0};
  if (h.compression == kBiBitfields || h.compression == kBiAlphaBitfields) {
    const uint8_t* at = bytes + kFileHeaderSize + kInfoHeaderSize;
    int count = h.header_size >= 56 ? 4 : 3;
    if (h.header_size == kInfoHeaderSize) {
      count = h.compression == kBiAlphaBitfields ? 4 : 3;
      tables += 4 * count;
      if (size < tables) {
        *reason = kTruncated;
        return false;
      }
    }
    // Red, green, blue and alpha, in this order.
    for (int i = 0; i < count; ++i) masks[i] = Le32(at + 4 * i);
  } else if (h.bits == 16) {
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  } else if (h.bits == 32) {
    masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF, masks[3] = 0xFF000000;
  }
  for (int i = 0; i < 4; ++i) {
    if (!MakeChannel(masks[i], &channels[i])) {
      *reason = "corrupt BMP colour mask";
      return false;
    }
  }
  const bool has_alpha = channels[3].max != 0;

  if (h.off_bits < tables) {
    *reason = "corrupt BMP header (pixels at byte " + std::to_string(h.off_bits) +
              ", inside the headers)";
    return false;
  }
  if (h.off_bits > size) {
    *reason = kTruncated;
    return false;
  }

  // The colour table: the entries that lie between the headers and the
  // pixels; the rest, and any index past the table, are black.
  Palette palette;
  for (auto& entry : palette) entry = {0, 0, 0, 255};
  if (h.bits <= 8) {
    const uint64_t entry_size = h.header_size == kCoreHeaderSize ? 3 : 4;
    uint64_t count = uint64_t{1} << h.bits;
    if (h.colours_used != 0) count = std::min<uint64_t>(count, h.colours_used);
    count = std::min(count, (h.off_bits - tables) / entry_size);
    for (uint64_t i = 0; i < count; ++i) {
      const uint8_t* entry = bytes + tables + i * entry_size;
      palette[i] = {entry[2], entry[1], entry[0], 255};
    }
  }

  const uint8_t* pixels = bytes + h.off_bits;
  const uint64_t available = size - h.off_bits;
  const auto bits = static_cast<int64_t>(h.bits);
  const int64_t stride = (h.width * bits + 31) / 32 * 4;
  const bool rle = h.compression == kBiRle8 || h.compression == kBiRle4;
  if (!rle) {
    // The last row's padding may be missing; its pixels may not.
    const uint64_t needed =
        static_cast<uint64_t>(stride * (h.height - 1) + (h.width * bits + 7) / 8);
    if (available < needed) {
      *reason = kTruncated;
      return false;
    }
  }

  image->width = static_cast<int32_t>(h.width);
  image->height = static_cast<int32_t>(h.height);
  image->rgba.assign(static_cast<std::size_t>(h.width * h.height * 4), 0);
  if (rle) {
    if (!ReadRle(h, pixels, bytes + size, palette, image, reason)) {
      image->rgba.clear();
      image->width = image->height = 0;
      return false;
    }
    return true;
  }
  ReadRows(h, pixels, stride, palette, channels, image);
  if (has_alpha) {
    bool all_clear = true;
    for (std::size_t i = 3; i < image->rgba.size() && all_clear; i += 4) {
      all_clear = image->rgba[i] == 0;
    }
    if (all_clear) {
      for (std::size_t i = 3; i < image->rgba.size(); i += 4) image->rgba[i] = 255;
    }
  }
  return true;
}
