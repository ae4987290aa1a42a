// The size check that every decoder of ours makes from a picture's header,
// before it allocates the pixels.
#pragma once

#include <cstdint>
#include <string>

#include "platform/picture_codec.h"

/// True when a picture of width x height pixels (each at least 1) may be
/// decoded under limit; otherwise false with a reason in the codecs' words
/// (platform/picture_codec.h): "picture of 20000 x 100 pixels is larger
/// than 16384 x 16384", "picture of 12000 x 12000 pixels is larger than
/// 100000000 pixels".
inline bool WithinPixelLimit(int64_t width, int64_t height, const platform::PixelLimit& limit,
                             std::string* reason) {
  const auto size = [&] {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
  };
  if (width > limit.max_side || height > limit.max_side) {
    *reason = "picture of " + size() + " is larger than " + std::to_string(limit.max_side) + " x " +
              std::to_string(limit.max_side);
    return false;
  }
  // Each side is at most max_side here, so the product cannot overflow for
  // any side limit below 2^31.
  if (width * height > limit.max_pixels) {
    *reason =
        "picture of " + size() + " is larger than " + std::to_string(limit.max_pixels) + " pixels";
    return false;
  }
  return true;
}
