#include "intake/plane_codec.h"

#include <bit>
#include <cstring>

namespace {

/// Bit 3 of every nibble: set in every colour index above 7.
constexpr uint64_t kHighIndexBits = 0x8888888888888888u;

/// Whether the 32 bytes of a source row hold no colour index above 7.
bool RowInRange(const uint8_t* row) {
  uint64_t any = 0;
  for (std::size_t at = 0; at < kPixelRowBytes; at += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, row + at, sizeof word);
    any |= word;
  }
  return (any & kHighIndexBits) == 0;
}

/// Converts one source row into the slot row at out, group by group, each
/// group written right after its packing. kNibbleMask is 0xF, or 0x7 for a
/// row that RowInRange has passed: masking its nibbles with 7 then changes
/// no index, and shows the compiler that PackPlaneGroup's test cannot fire.
template <uint32_t kNibbleMask>
void ConvertRow(const uint8_t* row, uint8_t* out) {
#if defined(__GNUC__)
#pragma GCC unroll 8
#endif
  for (int g = 0; g < kGroupsPerRow; ++g) {
    const uint8_t* in = row + g * (kPixelsPerGroup / 2);
    int32_t idx[kPixelsPerGroup];
#if defined(__GNUC__)
#pragma GCC unroll 4
#endif
    for (int b = 0; b < kPixelsPerGroup / 2; ++b) {
      idx[2 * b] = static_cast<int32_t>((in[b] >> 4) & kNibbleMask);
      idx[2 * b + 1] = static_cast<int32_t>(in[b] & kNibbleMask);
    }
    const uint32_t packed = PackPlaneGroup(idx);
    if constexpr (kNibbleMask == 0x7 && std::endian::native == std::endian::little) {
      // No group of this row can be refused, so the next one is written
      // right after this one: its first byte may take the packed value's
      // bits 24-31 (always 0) for that short while. The row's last group
      // gets its three bytes alone, so nothing lands behind the row.
      if (g + 1 < kGroupsPerRow) {
        std::memcpy(out, &packed, sizeof packed);
        out += kPlaneCount;
        continue;
      }
    }
    out[0] = static_cast<uint8_t>(packed);
    out[1] = static_cast<uint8_t>(packed >> 8);
    out[2] = static_cast<uint8_t>(packed >> 16);
    out += kPlaneCount;
  }
}

}  // namespace

void ConvertPixelArea(const uint8_t pixel_area[kPixelAreaSize], uint8_t slot[kSlotSize]) {
  // The area is stored bottom row first, the slot top row first.
  uint8_t* out = slot;
  for (int r = kFaceHeight - 1; r >= 0; --r) {
    const uint8_t* row = pixel_area + r * kPixelRowBytes;
    if (RowInRange(row)) {
      ConvertRow<0x7>(row, out);
    } else {
      ConvertRow<0xF>(row, out);  // throws at the row's first index above 7
    }
    out += kSlotRowBytes;
  }
}

void SlotToPixelArea(const uint8_t slot[kSlotSize], uint8_t pixel_area[kPixelAreaSize]) {
  const uint8_t* group = slot;
  // The slot is stored top row first, the area bottom row first.
  for (int y = 0; y < kFaceHeight; ++y) {
    uint8_t* out = pixel_area + (kFaceHeight - 1 - y) * kPixelRowBytes;
    for (int g = 0; g < kGroupsPerRow; ++g, group += kPlaneCount) {
#if defined(__GNUC__)
#pragma GCC unroll 4
#endif
      for (int k = 0; k < kPixelsPerGroup; k += 2) {
        *out++ = static_cast<uint8_t>(GroupPixel(group, k) << 4 | GroupPixel(group, k + 1));
      }
    }
  }
}
