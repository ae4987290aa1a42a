#include "picture/orientation.h"

#include <cstring>
#include <vector>

#include "picture/exif.h"
#include "picture/jpeg_segments.h"

int JpegExifOrientation(const uint8_t* bytes, std::size_t size) {
  if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return 1;
  // The Exif segment stands before the first scan.
  const JpegHeader header = ReadJpegHeader(bytes, size, /*whole=*/false);
  return header.exif == nullptr ? 1 : ExifOrientation(header.exif, header.exif_size);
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
