#include "picture/bmp_reader.h"

#include <algorithm>
#include <bit>

#include "messages/message_codes.h"
#include "picture/bmp_pixels.h"

// The headers, the colour masks and the colour table are read here; the
// pixels, rows or RLE stream, by picture/bmp_pixels.cc. The fuzz build
// traces this file's comparisons, which lead the fuzzer to the header
// sizes, compressions and bit counts that the reader knows, but not those
// of the pixel loops, which tell it nothing about the input's structure.

namespace {

using bmp::Channel;
using bmp::Header;
using bmp::kBiAlphaBitfields;
using bmp::kBiBitfields;
using bmp::kBiJpeg;
using bmp::kBiPng;
using bmp::kBiRgb;
using bmp::kBiRle4;
using bmp::kBiRle8;
using bmp::Le16;
using bmp::Le32;
using bmp::Truncated;
using messages::Text;

constexpr std::size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;  // OS/2 1.x BITMAPCOREHEADER
constexpr uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER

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

bool ReadHeader(const uint8_t* bytes, std::size_t size, Header* h, messages::Message* reason) {
  if (size < kFileHeaderSize + 4) {
    *reason = Truncated();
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
      *reason = msg::picture_bmp_header_size(h->header_size);
      return false;
  }
  if (size < kFileHeaderSize + h->header_size) {
    *reason = Truncated();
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
    *reason = msg::picture_bmp_bad_size(h->width, h->height);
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
      *reason = msg::picture_bmp_bits(h->bits);
      return false;
  }
  switch (h->compression) {
    case kBiRgb:
      return true;
    case kBiRle8:
    case kBiRle4:
      if (h->bits != (h->compression == kBiRle8 ? 8u : 4u)) {
        *reason =
            msg::picture_bmp_compression_bits(h->compression == kBiRle8 ? "RLE8" : "RLE4", h->bits);
        return false;
      }
      return true;
    case kBiBitfields:
    case kBiAlphaBitfields:
      if (h->bits != 16 && h->bits != 32) {
        *reason = msg::picture_bmp_masks_bits(h->bits);
        return false;
      }
      return true;
    case kBiJpeg:
    case kBiPng:
      *reason = msg::picture_bmp_embedded();
      return false;
    default:
      *reason = msg::picture_bmp_compression(h->compression);
      return false;
  }
}

}  // namespace

bool LooksLikeBmp(const uint8_t* bytes, std::size_t size) {
  return size >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

bool BmpSize(const uint8_t* bytes, std::size_t size, int64_t* width, int64_t* height) {
  Header h;
  messages::Message unused;
  if (!LooksLikeBmp(bytes, size) || !ReadHeader(bytes, size, &h, &unused)) return false;
  *width = h.width, *height = h.height;
  return true;
}

bool ReadBmp(const uint8_t* bytes, std::size_t size, const platform::PixelLimit& limit,
             platform::RgbaImage* image, messages::Message* reason) {
  if (!LooksLikeBmp(bytes, size)) {
    *reason = msg::picture_not_bmp();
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
        *reason = Truncated();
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
      *reason = msg::picture_bmp_bad_mask();
      return false;
    }
  }

  if (h.off_bits < tables) {
    *reason = msg::picture_bmp_pixels_in_headers(h.off_bits);
    return false;
  }
  if (h.off_bits > size) {
    *reason = Truncated();
    return false;
  }

  // The colour table: the entries that lie between the headers and the
  // pixels; the rest, and any index past the table, are black.
  // (A copy of a black table rather than a store of each entry's bytes,
  // which the sanitizers check one by one.)
  static constexpr bmp::Palette kBlack = [] {
    bmp::Palette black{};
    for (auto& entry : black) entry = {0, 0, 0, 255};
    return black;
  }();
  bmp::Palette palette = kBlack;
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
      *reason = Truncated();
      return false;
    }
  }

  image->width = static_cast<int32_t>(h.width);
  image->height = static_cast<int32_t>(h.height);
  image->rgba.assign(static_cast<std::size_t>(h.width * h.height * 4), 0);
  if (rle) {
    if (!bmp::ReadRle(h, pixels, bytes + size, palette, image, reason)) {
      image->rgba.clear();
      image->width = image->height = 0;
      return false;
    }
    return true;
  }
  bmp::ReadRows(h, pixels, stride, palette, channels, image);
  return true;
}
