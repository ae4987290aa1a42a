// The Exif orientation of a JPEG file, and the turn that makes its picture
// upright. Only the first APP1 "Exif\0\0" segment before the scan is read:
// its TIFF header (II or MM), the first IFD, tag 0x0112.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/picture_codec.h"

/// An Exif orientation as the turn of the picture as stored into the
/// picture as seen: the upright picture's x reversed, its y reversed, then
/// the two swapped. For each pixel (x, y) of the upright picture, the
/// stored pixel is StoredPixel(x, y).
struct Orientation {
  bool reversed_x = false;  // upright x counted from the right
  bool reversed_y = false;  // upright y counted from the bottom
  bool transposed = false;  // the sides swap: upright x runs down the stored picture

  /// Exif orientation 1 to 8: 1 as stored, 2 mirrored left to right, 3
  /// turned by 180 degrees, 4 mirrored top to bottom, 5 transposed
  /// (mirrored about the diagonal from the top left), 6 turned 90 degrees
  /// clockwise, 7 transversed (mirrored about the other diagonal), 8 turned
  /// 90 degrees anticlockwise. Any other value is as stored.
  static constexpr Orientation FromExif(int value) {
    if (value < 1 || value > 8) return {};
    return {value == 2 || value == 3 || value == 6 || value == 7,
            value == 3 || value == 4 || value == 7 || value == 8, value >= 5};
  }

  /// The stored pixel of upright pixel (x, y), for a picture stored at
  /// width x height.
  constexpr void StoredPixel(int64_t x, int64_t y, int64_t width, int64_t height, int64_t* sx,
                             int64_t* sy) const {
    const int64_t upright_width = transposed ? height : width;
    const int64_t upright_height = transposed ? width : height;
    const int64_t ux = reversed_x ? upright_width - 1 - x : x;
    const int64_t uy = reversed_y ? upright_height - 1 - y : y;
    *sx = transposed ? uy : ux;
    *sy = transposed ? ux : uy;
  }
};

/// The Exif orientation (1 to 8) of a JPEG file held in memory; 1 (as
/// stored) when it has none, or when any offset or length on the way to it
/// is out of bounds, or when the value is not 1 to 8.
int JpegExifOrientation(const uint8_t* bytes, std::size_t size);

/// Turns the pixels as stored into the picture as seen, for an Exif
/// orientation (Orientation::FromExif); 5 to 8 swap the width and the
/// height. Any other value leaves the image as it is.
void ApplyOrientation(int orientation, platform::RgbaImage* image);

/// ApplyOrientation of pixels of any size: width x height pixels of
/// pixel_bytes bytes each, top row first, rows without padding; the width
/// and the height swap for 5 to 8.
void ApplyOrientationToPixels(int orientation, std::size_t pixel_bytes, int32_t* width,
                              int32_t* height, std::vector<uint8_t>* pixels);
