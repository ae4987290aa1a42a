#include "drawing/contact_sheet.h"

#include <array>
#include <cstring>

#include "drawing/label.h"
#include "intake/face_bitmap.h"
#include "intake/plane_codec.h"

namespace {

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

}  // namespace

SheetPoint FaceOrigin(int32_t face_number) {
  const int column = (face_number - 1) % kSheetColumns;
  const int row = (face_number - 1) / kSheetColumns;
  return {kSheetGap + column * (kCellWidth + kSheetGap),
          kSheetGap + row * (kCellHeight + kSheetGap)};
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
    DrawLabel(image, {face.x, face.y + kFaceHeight, kCellWidth, kLabelHeight}, n, kGlyphScale,
              kLabelIndex, kDigitIndex);
  }
  return image;
}
