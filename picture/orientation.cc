/*
 * Finds a JPEG's Exif orientation and turns pixels held in memory upright, filling the upright
 * picture pixel by pixel from where each one is stored.
 */
#include "picture/orientation.h"

#include <cstring>
#include <vector>

#include "formats/exif.h"
#include "formats/jpeg_segments.h"

int JpegExifOrientation(const uint8_t* bytes, std::size_t size) {
  // The size test runs first, so a shorter buffer is rejected before its bytes are read.
  if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return 1;
  // The Exif segment stands before the first scan.
  const JpegHeader header = ReadJpegHeader(bytes, size, /*whole=*/false);
  return header.exif == nullptr ? 1 : ExifOrientation(header.exif, header.exif_size);
}

void ApplyOrientationToPixels(int orientation, std::size_t pixel_bytes, int32_t* width,
                              int32_t* height, std::vector<uint8_t>* pixels) {
  if (orientation < 2 || orientation > 8) return;
  const Orientation turn = Orientation::FromExif(orientation);
  const int64_t w = *width;
  const int64_t h = *height;
  const int64_t out_w = turn.transposed ? h : w;
  const int64_t out_h = turn.transposed ? w : h;
  // Turning in place would overwrite stored pixels still to be read.
  std::vector<uint8_t> out(pixels->size());
  for (int64_t y = 0; y < out_h; ++y) {
    for (int64_t x = 0; x < out_w; ++x) {
      int64_t sx = 0, sy = 0;
      // Orientation 6 on a 3 x 2 picture: upright (0, 0) comes from stored (0, 1), the bottom
      // left.
      turn.StoredPixel(x, y, w, h, &sx, &sy);
      // A row is out_w pixels long in out but w in the stored picture.
      std::memcpy(&out[static_cast<std::size_t>(y * out_w + x) * pixel_bytes],
                  &(*pixels)[static_cast<std::size_t>(sy * w + sx) * pixel_bytes], pixel_bytes);
    }
  }
  *pixels = std::move(out);
  *width = static_cast<int32_t>(out_w);
  *height = static_cast<int32_t>(out_h);
}

void ApplyOrientation(int orientation, platform::RgbaImage* image) {
  ApplyOrientationToPixels(orientation, 4, &image->width, &image->height, &image->rgba);
}
