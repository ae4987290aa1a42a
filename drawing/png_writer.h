// The PNG files of drawn pictures, in memory (the platform layer writes
// them to disk, whole or not at all): RGB pictures (and BMP files of them)
// through stb_image_write,
// compiled here and nowhere else; palette pictures through the system's
// codec (platform/picture_codec.h), which encodes the contact sheet's
// large flat areas several times faster.
#pragma once

#include <cstdint>
#include <vector>

#include "drawing/image.h"

/// The PNG file of an RGB picture (8 bits a sample, filters chosen row by
/// row); empty when it cannot be encoded (no pixels, or fewer or more
/// bytes than width x height x 3).
std::vector<uint8_t> EncodePng(const RgbImage& image);

/// The 24-bit BMP file of an RGB picture, for a picture that is shown at
/// once and never kept: nothing to compress, so nothing to wait for. Empty
/// when it cannot be encoded (as EncodePng).
std::vector<uint8_t> EncodeBmp(const RgbImage& image);

/// The 8-bit palette PNG file of an indexed picture; empty when it cannot be
/// encoded (no pixels, fewer or more indices than width x height, an index
/// outside the palette, no or too many colours).
std::vector<uint8_t> EncodePng(const IndexedImage& image);
