#include "formats/jpeg_segments.h"

#include <cstring>

namespace {

constexpr uint8_t kSos = 0xDA;
constexpr uint8_t kEoi = 0xD9;
constexpr uint8_t kApp1 = 0xE1;

/// A marker with no length field: TEM, RST0 to RST7, SOI.
bool Standalone(uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8); }

/// SOF0 to SOF15, but DHT (C4), JPG (C8) and DAC (CC), which share the range.
bool FrameHeader(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

bool StartsLikeJpeg(const uint8_t* bytes, std::size_t size) {
  static constexpr uint8_t kSoi[2] = {0xFF, 0xD8};
  return std::memcmp(bytes, kSoi, size < sizeof kSoi ? size : sizeof kSoi) == 0;
}

JpegHeader ReadJpegHeader(const uint8_t* bytes, std::size_t size, bool whole) {
  JpegHeader header;
  std::size_t at = 2;
  while (at + 4 <= size) {
    if (bytes[at] != 0xFF) return header;
    const uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // a fill byte
      ++at;
      continue;
    }
    if (Standalone(marker)) {
      at += 2;
      continue;
    }
    if (marker == kEoi) return header;
    if (marker == kSos && !whole) return header;
    const std::size_t length = static_cast<std::size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    if (length < 2) return header;
    // The segment's bytes after its length field, as far as the file goes.
    const uint8_t* data = bytes + at + 4;
    const std::size_t available = size - at - 4;
    if (FrameHeader(marker) && !header.sized) {
      // Precision (1), height (2), width (2).
      if (length < 7 || available < 5) return header;
      header.sized = true;
      header.height = static_cast<int64_t>(data[1]) << 8 | data[2];
      header.width = static_cast<int64_t>(data[3]) << 8 | data[4];
      header.progressive = (marker & 0x03) == 0x02;
    }
    static constexpr uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    const std::size_t payload = length - 2;
    if (marker == kApp1 && header.exif == nullptr && header.scans == 0 && payload <= available &&
        payload >= sizeof kExif && std::memcmp(data, kExif, sizeof kExif) == 0) {
      header.exif = data + sizeof kExif;
      header.exif_size = payload - sizeof kExif;
    }
    at += 2 + length;
    if (marker == kSos) {
      ++header.scans;
      while (at + 1 < size && !(bytes[at] == 0xFF && bytes[at + 1] != 0 &&
                                (bytes[at + 1] < 0xD0 || bytes[at + 1] > 0xD7))) {
        ++at;
      }
    }
  }
  return header;
}
