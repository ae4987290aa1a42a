#include "intake/plane_codec.h"

uint32_t PackPlaneGroup(const int32_t idx[8]) {
  uint32_t sum = 0;
  for (int k = 0; k < kPixelsPerGroup; ++k) {
    // Unsigned, so that a negative index is refused like one above 7.
    const auto index = static_cast<uint32_t>(idx[k]);
    if (index >= PlaneSpreadTable.size()) throw kColourRangeMessage;
    sum += PlaneSpreadTable[index] << (7 - k);
  }
  return sum;
}

void ConvertPixelArea(const uint8_t pixel_area[kPixelAreaSize], uint8_t slot[kSlotSize]) {
  uint8_t* out = slot;
  // The area is stored bottom row first, the slot top row first.
  for (int r = kFaceHeight - 1; r >= 0; --r) {
    for (int g = 0; g < kGroupsPerRow; ++g) {
      const uint8_t* in = pixel_area + r * kPixelRowBytes + g * (kPixelsPerGroup / 2);
      int32_t idx[8];
      for (int b = 0; b < kPixelsPerGroup / 2; ++b) {
        idx[2 * b] = in[b] >> 4;
        idx[2 * b + 1] = in[b] & 0x0F;
      }
      const uint32_t packed = PackPlaneGroup(idx);
      out[0] = static_cast<uint8_t>(packed);
      out[1] = static_cast<uint8_t>(packed >> 8);
      out[2] = static_cast<uint8_t>(packed >> 16);
      out += kPlaneCount;
    }
  }
}

int SlotPixel(const uint8_t slot[kSlotSize], int x, int y) {
  const uint8_t* group = slot + y * kSlotRowBytes + (x / kPixelsPerGroup) * kPlaneCount;
  const int bit = 7 - x % kPixelsPerGroup;
  int index = 0;
  for (int p = 0; p < kPlaneCount; ++p) index |= ((group[p] >> bit) & 1) << p;
  return index;
}

void SlotToPixelArea(const uint8_t slot[kSlotSize], uint8_t pixel_area[kPixelAreaSize]) {
  for (int y = 0; y < kFaceHeight; ++y) {
    uint8_t* row = pixel_area + (kFaceHeight - 1 - y) * kPixelRowBytes;
    for (int x = 0; x < kFaceWidth; x += 2) {
      row[x / 2] = static_cast<uint8_t>(SlotPixel(slot, x, y) << 4 | SlotPixel(slot, x + 1, y));
    }
  }
}
