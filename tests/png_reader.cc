/*
 * Builds stb_image here, for PNG from memory only, and copies its decoded pixels into an Image.
 */
#include "png_reader.h"

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace testpng {

Image Decode(const std::vector<uint8_t>& file) {
  Image image;
  int channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &image.width,
                                          &image.height, &channels, 3);
  // A fresh Image keeps width and height 0, whatever the failed load stored.
  if (pixels == nullptr) return Image();
  image.rgb.assign(pixels, pixels + static_cast<std::size_t>(image.width) * image.height * 3);
  stbi_image_free(pixels);
  return image;
}

}  // namespace testpng
