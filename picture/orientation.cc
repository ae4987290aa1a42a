#include "picture/orientation.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;

/// A bounds-checked view of the TIFF block in its byte order.
class Tiff {
 public:
  Tiff(const uint8_t* data, std::size_t size, bool big_endian)
      : data_(data), size_(size), big_endian_(big_endian) {}

  /// False when the bytes [at, at + n) are not all inside.
  bool Has(uint64_t at, uint64_t n) const { return at <= size_ && n <= size_ - at; }

  uint16_t U16(uint64_t at) const {
    const uint8_t* p = data_ + at;
    return static_cast<uint16_t>(big_endian_ ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
  }

  uint32_t U32(uint64_t at) const {
    const uint32_t a = U16(at);
    const uint32_t b = U16(at + 2);
    return big_endian_ ? a << 16 | b : b << 16 | a;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  bool big_endian_;
};

/// The orientation tag of a TIFF block (the Exif payload), or 1.
int TiffOrientation(const uint8_t* data, std::size_t size) {
  if (size < 8) return 1;
  bool big_endian;
  if (data[0] == 'I' && data[1] == 'I') {
    big_endian = false;
  } else if (data[0] == 'M' && data[1] == 'M') {
    big_endian = true;
  } else {
    return 1;
  }
  const Tiff tiff(data, size, big_endian);
  if (tiff.U16(2) != 42) return 1;
  const uint64_t ifd = tiff.U32(4);
  if (!tiff.Has(ifd, 2)) return 1;
  const uint64_t entries = tiff.U16(ifd);
  for (uint64_t i = 0; i < entries; ++i) {
    const uint64_t entry = ifd + 2 + i * 12;
    if (!tiff.Has(entry, 12)) return 1;
    if (tiff.U16(entry) != kOrientationTag) continue;
    // One SHORT, held in the first two bytes of the value field.
    if (tiff.U16(entry + 2) != kTypeShort || tiff.U32(entry + 4) != 1) return 1;
    const int value = tiff.U16(entry + 8);
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

}  // namespace

int JpegExifOrientation(const uint8_t* bytes, std::size_t size) {
  if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return 1;
  std::size_t at = 2;
  while (at + 4 <= size) {
    if (bytes[at] != 0xFF) return 1;
    const uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 1;  // the scan or the end: no Exif before it
    const std::size_t length = static_cast<std::size_t>(bytes[at + 2] << 8 | bytes[at + 3]);
    if (length < 2 || length > size - at - 2) return 1;
    const uint8_t* payload = bytes + at + 4;
    const std::size_t payload_size = length - 2;
    static constexpr uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (marker == 0xE1 && payload_size >= sizeof kExif &&
        std::memcmp(payload, kExif, sizeof kExif) == 0) {
      return TiffOrientation(payload + sizeof kExif, payload_size - sizeof kExif);
    }
    at += 2 + length;
  }
  return 1;
}

void ApplyOrientation(int orientation, platform::RgbaImage* image) {
  if (orientation < 2 || orientation > 8) return;
  const int64_t w = image->width;
  const int64_t h = image->height;
  const bool swaps = orientation >= 5;
  const int64_t out_w = swaps ? h : w;
  const int64_t out_h = swaps ? w : h;
  std::vector<uint8_t> out(image->rgba.size());
  // For each pixel (x, y) of the picture as seen, the stored pixel (sx, sy).
  for (int64_t y = 0; y < out_h; ++y) {
    for (int64_t x = 0; x < out_w; ++x) {
      int64_t sx = x;
      int64_t sy = y;
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x, sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y, sy = x;
          break;
        case 6:
          sx = y, sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y, sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y, sy = x;
          break;
      }
      std::memcpy(&out[static_cast<std::size_t>((y * out_w + x) * 4)],
                  &image->rgba[static_cast<std::size_t>((sy * w + sx) * 4)], 4);
    }
  }
  image->rgba = std::move(out);
  image->width = static_cast<int32_t>(out_w);
  image->height = static_cast<int32_t>(out_h);
}
