// The Exif orientation of a JPEG file, and the turn that makes its picture
// upright. Only the first APP1 "Exif\0\0" segment before the scan is read:
// its TIFF header (II or MM), the first IFD, tag 0x0112.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/picture_codec.h"

/// The Exif orientation (1 to 8) of a JPEG file held in memory; 1 (as
/// stored) when it has none, or when any offset or length on the way to it
/// is out of bounds, or when the value is not 1 to 8.
int JpegExifOrientation(const uint8_t* bytes, std::size_t size);

/// Turns the pixels as stored into the picture as seen, for an Exif
/// orientation: 1 as stored, 2 mirrored left to right, 3 turned by 180
/// degrees, 4 mirrored top to bottom, 5 transposed (mirrored about the
/// diagonal from the top left), 6 turned 90 degrees clockwise, 7 transversed
/// (mirrored about the other diagonal), 8 turned 90 degrees anticlockwise.
/// 5 to 8 swap the width and the height. Any other value leaves the image
/// as it is.
void ApplyOrientation(int orientation, platform::RgbaImage* image);

/// ApplyOrientation of pixels of any size: width x height pixels of
/// pixel_bytes bytes each, top row first, rows without padding; the width
/// and the height swap for 5 to 8.
void ApplyOrientationToPixels(int orientation, std::size_t pixel_bytes, int32_t* width,
                              int32_t* height, std::vector<uint8_t>* pixels);
