// The slot format in both directions: eight colour indices packed into one
// plane group of three bytes, and a whole 4-bit pixel area converted into a
// face slot. No file access here, so that tests, fuzzers and the exporter
// use it directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bank/bank_format.h"
#include "platform/vector.h"

/// The message text that the colour-range error carries; it is thrown as a
/// plain `const char*`.
inline constexpr const char kColourRangeMessage[] = "ErrUsedColorPaletteOutOfRange!!";

/// Entry i holds bit b of colour index i at bit 8 x b, the lowest bit of the
/// byte of plane b.
inline constexpr std::array<uint32_t, 8> PlaneSpreadTable = {
    0x0, 0x1, 0x100, 0x101, 0x10000, 0x10001, 0x10100, 0x10101,
};

/// Packs eight colour indices, leftmost pixel first, into one packed value:
/// bits 0-7 plane 0, bits 8-15 plane 1, bits 16-23 plane 2.
/// Throws kColourRangeMessage when an index is 8 or more.
///
/// Defined here, so that the conversion's loop gets it inline.
inline uint32_t PackPlaneGroup(const int32_t idx[8]) {
  uint32_t sum = 0;
#if defined(__GNUC__)
#pragma GCC unroll 8
#endif
  for (int k = 0; k < kPixelsPerGroup; ++k) {
    // Unsigned, so that a negative index is refused like one above 7.
    const auto index = static_cast<uint32_t>(idx[k]);
    if (index >= PlaneSpreadTable.size()) throw kColourRangeMessage;
    sum += PlaneSpreadTable[index] << (7 - k);
  }
  return sum;
}

/// 4-bit pixel area of one face bitmap: 80 rows of 32 bytes, bottom row
/// first, the left pixel of each byte in its high nibble.
inline constexpr std::size_t kPixelRowBytes = kFaceWidth / 2;
inline constexpr std::size_t kPixelAreaSize = kFaceHeight * kPixelRowBytes;

/// Whether a pixel area holds no colour index above 7, so that
/// ConvertPixelArea cannot refuse it.
bool PixelAreaInRange(const uint8_t pixel_area[kPixelAreaSize]);

/// Converts a pixel area into a slot, group by group, top slot row first,
/// each group written right after its packing. Throws kColourRangeMessage
/// at the first index above 7; the groups before it are then written.
void ConvertPixelArea(const uint8_t pixel_area[kPixelAreaSize], uint8_t slot[kSlotSize]);

/// The forms of ConvertPixelArea, each with its contract, so that every
/// form is tested where it is built: the portable one, one table lookup per
/// pixel, and where MUG_SSE2 is set the one that ConvertPixelArea is there,
/// which gathers each plane's bits with SSE2.
void ConvertPixelAreaPortable(const uint8_t pixel_area[kPixelAreaSize], uint8_t slot[kSlotSize]);
#if MUG_SSE2
void ConvertPixelAreaSse2(const uint8_t pixel_area[kPixelAreaSize], uint8_t slot[kSlotSize]);
#endif

/// Colour index (0 to 7) of pixel k (0 the leftmost) of the plane group
/// at group: bit 7 - k of each of its three bytes.
inline int GroupPixel(const uint8_t* group, int k) {
  const int bit = 7 - k;
  return (group[0] >> bit & 1) | (group[1] >> bit & 1) << 1 | (group[2] >> bit & 1) << 2;
}

/// Colour index (0 to 7) of pixel (x, y) of a slot, y = 0 the top row.
/// REQUIRES: 0 <= x < 64, 0 <= y < 80. Inline: a picture is drawn from a
/// slot pixel by pixel.
inline int SlotPixel(const uint8_t slot[kSlotSize], int x, int y) {
  const auto column = static_cast<unsigned>(x);
  return GroupPixel(slot + y * kSlotRowBytes + column / kPixelsPerGroup * kPlaneCount,
                    static_cast<int>(column % kPixelsPerGroup));
}

/// The inverse of ConvertPixelArea: a slot written back as a pixel area,
/// bottom row first, two pixels a byte.
void SlotToPixelArea(const uint8_t slot[kSlotSize], uint8_t pixel_area[kPixelAreaSize]);

/// A slot's 5,120 colour indices (0 to 7), one a byte, top row first: what
/// SlotPixel gives for every (x, y) in order.
void SlotToIndices(const uint8_t slot[kSlotSize], uint8_t indices[kFaceWidth * kFaceHeight]);

/// The inverse of SlotToIndices: 5,120 colour indices, one a byte, top row
/// first, packed into a slot. REQUIRES: every index is 0 to 7 (the bits
/// above the third are not looked at).
void IndicesToSlot(const uint8_t indices[kFaceWidth * kFaceHeight], uint8_t slot[kSlotSize]);
