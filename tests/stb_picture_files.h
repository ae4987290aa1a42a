// Picture files made in memory for the picture path's tests: an RGBA
// picture as a JPEG or PNG file, by stb_image_write. One file of a test
// program defines STB_IMAGE_WRITE_IMPLEMENTATION before it includes this.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/picture_codec.h"

#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace testpictures {

inline void AppendTo(void* context, void* data, int size) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(context);
  bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

/// A JPEG file of the picture (no colour subsampling at quality 90 and
/// above); empty when it cannot be written.
inline std::vector<uint8_t> JpegFile(const platform::RgbaImage& image, int quality) {
  std::vector<uint8_t> file;
  if (stbi_write_jpg_to_func(AppendTo, &file, image.width, image.height, 4, image.rgba.data(),
                             quality) == 0) {
    file.clear();
  }
  return file;
}

/// A PNG file of the picture, 8-bit RGBA; empty when it cannot be written.
inline std::vector<uint8_t> PngFile(const platform::RgbaImage& image) {
  std::vector<uint8_t> file;
  if (stbi_write_png_to_func(AppendTo, &file, image.width, image.height, 4, image.rgba.data(),
                             image.width * 4) == 0) {
    file.clear();
  }
  return file;
}

}  // namespace testpictures
