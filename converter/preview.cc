#include "converter/preview.h"

#include <algorithm>
#include <string>

#include "exporter/digit_font.h"
#include "intake/face_bitmap.h"

// The PNG writer of mugconvert, compiled here alone: mugconvert links none of
// the exporter's code that compiles it too. It writes to memory only; the
// file is written by the platform layer, whole or not at all.
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

void Put(RgbImage& image, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t* pixel = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3];
  pixel[0] = r;
  pixel[1] = g;
  pixel[2] = b;
}

void Fill(RgbImage& image, int x0, int y0, int width, int height, uint32_t rgb) {
  for (int y = y0; y < y0 + height; ++y) {
    for (int x = x0; x < x0 + width; ++x) {
      Put(image, x, y, static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
          static_cast<uint8_t>(rgb));
    }
  }
}

// Each pixel of a 64 x 80 picture as a square of kPreviewScale pixels.
template <typename Colour>
void DrawEnlarged(RgbImage& image, int left, int top, Colour colour) {
  for (int y = 0; y < kFaceHeight; ++y) {
    for (int x = 0; x < kFaceWidth; ++x) {
      uint8_t rgb[3];
      colour(x, y, rgb);
      for (int dy = 0; dy < kPreviewScale; ++dy) {
        for (int dx = 0; dx < kPreviewScale; ++dx) {
          Put(image, left + x * kPreviewScale + dx, top + y * kPreviewScale + dy, rgb[0], rgb[1],
              rgb[2]);
        }
      }
    }
  }
}

void DrawLabel(RgbImage& image, SheetPoint cell, int32_t face_number) {
  const int strip_y = cell.y + kPreviewPictureHeight;
  Fill(image, cell.x, strip_y, kPreviewCellWidth, kPreviewLabelHeight, kLabelColour);
  const std::string digits = std::to_string(face_number);
  const int count = static_cast<int>(digits.size());
  const int width = (count * (kGlyphWidth + 1) - 1) * kPreviewDigitScale;
  const int left = cell.x + (kPreviewCellWidth - width) / 2;
  const int top = strip_y + (kPreviewLabelHeight - kGlyphHeight * kPreviewDigitScale) / 2;
  for (int d = 0; d < count; ++d) {
    const char* const* glyph = kDigitGlyphs[digits[d] - '0'];
    const int glyph_left = left + d * (kGlyphWidth + 1) * kPreviewDigitScale;
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        if (glyph[row][column] != '#') continue;
        Fill(image, glyph_left + column * kPreviewDigitScale, top + row * kPreviewDigitScale,
             kPreviewDigitScale, kPreviewDigitScale, kDigitColour);
      }
    }
  }
}

void AppendBytes(void* context, void* data, int size) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(context);
  const auto* begin = static_cast<const uint8_t*>(data);
  bytes->insert(bytes->end(), begin, begin + size);
}

}  // namespace

SheetPoint PreviewCellOrigin(int cell) {
  const int column = cell % kPreviewColumns;
  const int row = cell / kPreviewColumns;
  return {kPreviewGap + column * (kPreviewCellWidth + kPreviewGap),
          kPreviewGap + row * (kPreviewCellHeight + kPreviewGap)};
}

RgbImage DrawPreview(const std::vector<PreviewFace>& faces) {
  RgbImage image;
  const int count = static_cast<int>(std::min<std::size_t>(faces.size(), kPreviewMaxFaces));
  if (count == 0) return image;
  const int columns = std::min(count, kPreviewColumns);
  const int rows = (count + kPreviewColumns - 1) / kPreviewColumns;
  image.width = columns * (kPreviewCellWidth + kPreviewGap) + kPreviewGap;
  image.height = rows * (kPreviewCellHeight + kPreviewGap) + kPreviewGap;
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  Fill(image, 0, 0, image.width, image.height, kGapColour);
  for (int i = 0; i < count; ++i) {
    const SheetPoint cell = PreviewCellOrigin(i);
    const FacePicture& picture = faces[i].picture;
    DrawEnlarged(image, cell.x, cell.y, [&](int x, int y, uint8_t rgb[3]) {
      const uint8_t* source = &picture.fitted[(static_cast<std::size_t>(y) * kFaceWidth + x) * 3];
      std::copy(source, source + 3, rgb);
    });
    DrawEnlarged(image, cell.x + kPreviewPictureWidth + kPreviewPairGap, cell.y,
                 [&](int x, int y, uint8_t rgb[3]) {
                   const uint32_t colour = DefaultColour(
                       picture.indices[static_cast<std::size_t>(y) * kFaceWidth + x] & 7);
                   rgb[0] = static_cast<uint8_t>(colour >> 16);
                   rgb[1] = static_cast<uint8_t>(colour >> 8);
                   rgb[2] = static_cast<uint8_t>(colour);
                 });
    DrawLabel(image, cell, faces[i].face_number);
  }
  return image;
}

std::vector<uint8_t> EncodePreviewPng(const RgbImage& image) {
  std::vector<uint8_t> file;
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
