// A region of a picture, on its own so that faces/ (the crop around a face)
// and picture/ (the crop of the face's picture) share it without linking
// each other.
#pragma once

#include <cstdint>

/// A region of a picture, in its own pixels after orientation.
struct CropRect {
  int64_t x = 0;
  int64_t y = 0;
  int64_t width = 0;
  int64_t height = 0;
};
