#include "formats/exif.h"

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

}  // namespace

int ExifOrientation(const uint8_t* data, std::size_t size) {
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
