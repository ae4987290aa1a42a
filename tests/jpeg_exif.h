// A JPEG file given an Exif orientation, for the tests of pictures that
// stand upright by it.
#pragma once

#include <cstdint>
#include <vector>

/// A JPEG file with an Exif block (APP1) right after its start that holds
/// one tag, the orientation.
inline std::vector<uint8_t> WithExifOrientation(const std::vector<uint8_t>& jpeg, int orientation) {
  const std::vector<uint8_t> exif = {
      'E',  'x',
      'i',  'f',
      0,    0,  // the Exif block's name
      'M',  'M',
      0,    42,
      0,    0,
      0,    8,  // TIFF header, big-endian, first IFD at 8
      0,    1,  // one entry
      0x01, 0x12,
      0,    3,
      0,    0,
      0,    1,  // tag 274 (orientation), SHORT, one value
      0,    static_cast<uint8_t>(orientation),
      0,    0,  // the value
      0,    0,
      0,    0,  // no further IFD
  };
  // The file's SOI marker, the APP1 segment, the rest of the file.
  const std::size_t length = exif.size() + 2;
  std::vector<uint8_t> file = {
      0xFF, 0xD8, 0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  file.insert(file.end(), exif.begin(), exif.end());
  file.insert(file.end(), jpeg.begin() + 2, jpeg.end());
  return file;
}
