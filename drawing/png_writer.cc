/*
 * Turns pictures into file bytes in memory. Each encoder first checks that the buffer matches the
 * stated size, and an empty vector is the one sign of failure.
 */
#include "drawing/png_writer.h"

#include <cstddef>

#include "platform/picture_codec.h"

// The one place that compiles the PNG writer. It writes to memory only.
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

// Appends, so the file comes out whole however many pieces the writer delivers; context is the
// vector passed as &file.
void AppendBytes(void* context, void* data, int size) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(context);
  const auto* begin = static_cast<const uint8_t*>(data);
  bytes->insert(bytes->end(), begin, begin + size);
}

}  // namespace

std::vector<uint8_t> EncodePng(const RgbImage& image) {
  std::vector<uint8_t> file;
  // The writer gets a bare pointer and no length, so a short buffer would be read past its end.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
    return file;
  }
  if (!stbi_write_png_to_func(AppendBytes, &file, image.width, image.height, 3, image.pixels.data(),
                              image.width * 3)) {
    file.clear();
  }
  return file;
}

std::vector<uint8_t> EncodeBmp(const RgbImage& image) {
  std::vector<uint8_t> file;
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
    return file;
  }
  // Headers of 54 bytes, then rows padded to a multiple of 4: width 5 gives 15 bytes, stored as
  // 16.
  file.reserve(54 + (static_cast<std::size_t>(image.width) * 3 + 3) / 4 * 4 * image.height);
  if (!stbi_write_bmp_to_func(AppendBytes, &file, image.width, image.height, 3,
                              image.pixels.data())) {
    file.clear();
  }
  return file;
}

std::vector<uint8_t> EncodePng(const IndexedImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.indices.size() != static_cast<std::size_t>(image.width) * image.height) {
    return {};
  }
  // Palette size and index range are not checked here but left to this call.
  return platform::EncodeIndexedPng(image.width, image.height, image.indices.data(), image.palette);
}
