#include "exporter/contact_sheet.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "exporter/digit_font.h"
#include "intake/face_bitmap.h"
#include "intake/plane_codec.h"
#include "platform/picture_codec.h"

// The one place that compiles the PNG writer. It writes to memory only; the
// file is written by the platform layer, whole or not at all.
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

void Fill(IndexedImage& image, int x0, int y0, int width, int height, uint8_t index) {
  for (int y = y0; y < y0 + height; ++y) {
    uint8_t* row = &image.indices[static_cast<std::size_t>(y) * image.width];
    std::fill(row + x0, row + x0 + width, index);
  }
}

// For each byte of a bit plane, its eight bits spread out over eight bytes
// in pixel order (bit 7, the leftmost pixel, first in memory), each byte 0
// or 1. Three of these, shifted by their plane's number and added, are the
// colour indices of a group's eight pixels.
const std::array<uint64_t, 256>& SpreadPlanes() {
  static const std::array<uint64_t, 256> table = [] {
    std::array<uint64_t, 256> spread{};
    for (int value = 0; value < 256; ++value) {
      uint8_t bytes[kPixelsPerGroup];
      for (int k = 0; k < kPixelsPerGroup; ++k) bytes[k] = (value >> (7 - k)) & 1;
      std::memcpy(&spread[value], bytes, sizeof bytes);
    }
    return spread;
  }();
  return table;
}

// The slot's colour indices, which are the sheet's palette indices 0 to 7,
// a group of eight pixels at a time.
void DrawFace(IndexedImage& image, SheetPoint face, const uint8_t* slot) {
  const std::array<uint64_t, 256>& spread = SpreadPlanes();
  for (int y = 0; y < kFaceHeight; ++y) {
    const uint8_t* group = slot + y * kSlotRowBytes;
    uint8_t* row = &image.indices[static_cast<std::size_t>(face.y + y) * image.width + face.x];
    for (int g = 0; g < kGroupsPerRow; ++g, group += kPlaneCount) {
      const uint64_t pixels = spread[group[0]] | spread[group[1]] << 1 | spread[group[2]] << 2;
      std::memcpy(row + g * kPixelsPerGroup, &pixels, sizeof pixels);
    }
  }
}

void DrawLabel(IndexedImage& image, SheetPoint face, int32_t face_number) {
  const int strip_y = face.y + kFaceHeight;
  Fill(image, face.x, strip_y, kCellWidth, kLabelHeight, kLabelIndex);
  const std::string digits = std::to_string(face_number);
  const int count = static_cast<int>(digits.size());
  const int width = (count * (kGlyphWidth + 1) - 1) * kGlyphScale;
  const int left = face.x + (kCellWidth - width) / 2;
  const int top = strip_y + (kLabelHeight - kGlyphHeight * kGlyphScale) / 2;
  for (int d = 0; d < count; ++d) {
    const int glyph_left = left + d * (kGlyphWidth + 1) * kGlyphScale;
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        if (!DigitGlyphPixel(digits[d] - '0', column, row)) continue;
        Fill(image, glyph_left + column * kGlyphScale, top + row * kGlyphScale, kGlyphScale,
             kGlyphScale, kDigitIndex);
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

SheetPoint FaceOrigin(int32_t face_number) {
  const int column = (face_number - 1) % kSheetColumns;
  const int row = (face_number - 1) / kSheetColumns;
  return {kSheetGap + column * (kCellWidth + kSheetGap),
          kSheetGap + row * (kCellHeight + kSheetGap)};
}

bool DigitGlyphPixel(int digit, int column, int row) {
  return digit >= 0 && digit <= 9 && column >= 0 && column < kGlyphWidth && row >= 0 &&
         row < kGlyphHeight && kDigitGlyphs[digit][row][column] == '#';
}

IndexedImage DrawContactSheet(const uint8_t bank[kBankSize]) {
  IndexedImage image;
  image.width = kSheetWidth;
  image.height = kSheetHeight;
  for (int i = 0; i < 8; ++i) image.palette.push_back(DefaultColour(i));
  image.palette.insert(image.palette.end(), {kGapColour, kLabelColour, kDigitColour});
  image.indices.assign(static_cast<std::size_t>(kSheetWidth) * kSheetHeight, kGapIndex);
  for (int32_t n = 1; n <= kFaceCount; ++n) {
    const SheetPoint face = FaceOrigin(n);
    DrawFace(image, face, bank + SlotOffset(n));
    DrawLabel(image, face, n);
  }
  return image;
}

std::vector<uint8_t> EncodePng(const RgbImage& image) {
  std::vector<uint8_t> file;
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
    return file;
  }
  // Filter "None" for every row: the sheet is areas of flat colour, which
  // compress as well without a filter, and choosing one row by row takes
  // the writer three times as long.
  stbi_write_force_png_filter = 0;
  if (!stbi_write_png_to_func(AppendBytes, &file, image.width, image.height, 3, image.pixels.data(),
                              image.width * 3)) {
    file.clear();
  }
  return file;
}

std::vector<uint8_t> EncodePng(const IndexedImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.indices.size() != static_cast<std::size_t>(image.width) * image.height) {
    return {};
  }
  return platform::EncodeIndexedPng(image.width, image.height, image.indices.data(), image.palette);
}
