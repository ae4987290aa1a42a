// A JPEG file given an Exif orientation, for the tests of pictures that
// stand upright by it.
#pragma once

#include <algorithm>
#include <cstddef>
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
  // The file's SOI marker, the APP1 segment, the rest of the file, into a
  // buffer of the right size (growing a vector by inserts here makes g++
  // 12 at -O3 warn of bounds that are not passed).
  const std::size_t length = exif.size() + 2;
  const uint8_t head[6] = {
      0xFF, 0xD8, 0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  std::vector<uint8_t> file(sizeof head + exif.size() + (jpeg.size() - 2));
  std::copy(head, head + sizeof head, file.begin());
  std::copy(exif.begin(), exif.end(), file.begin() + sizeof head);
  std::copy(jpeg.begin() + 2, jpeg.end(),
            file.begin() + static_cast<std::ptrdiff_t>(sizeof head + exif.size()));
  return file;
}
