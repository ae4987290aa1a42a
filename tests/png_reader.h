// The tests' PNG reader (stb_image from libstb-dev), to look at the contact
// sheet as a viewer would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testpng {

/// 8-bit RGB pixels, top row first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  /// The pixel at (x, y) as 0xRRGGBB.
  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  }
};

/// Decodes the bytes of a PNG file into RGB; width and height are 0 when the
/// bytes are no PNG.
Image Decode(const std::vector<uint8_t>& file);

}  // namespace testpng
