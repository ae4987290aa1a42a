#include "intake/plane_codec.h"

#include <array>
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

#if MUG_SSE2

/// Whether the 32 bytes of a source row hold no colour index above 7.
bool RowInRangeSse2(const uint8_t* row) {
  const __m128i any = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16)));
  return (_mm_movemask_epi8(_mm_or_si128(any, _mm_slli_epi16(any, 4))) & 0xFFFF) == 0;
}

/// Whether the whole pixel area holds no colour index above 7.
bool AreaInRangeSse2(const uint8_t* area) {
  __m128i any = _mm_setzero_si128();
  for (std::size_t at = 0; at < kPixelAreaSize; at += 16) {
    any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(area + at)));
  }
  return (_mm_movemask_epi8(_mm_or_si128(any, _mm_slli_epi16(any, 4))) & 0xFFFF) == 0;
}

/// The 16 bytes of four groups (16 source bytes, 32 pixels) as two vectors
/// of one pixel a byte, each group's eight pixels rightmost first, so that
/// byte 7 of a group holds its leftmost pixel: _mm_movemask_epi8 then puts
/// pixel k at bit 7 - k, where the slot wants it. Only bits 0 to 2 of each
/// byte are the pixel; the bits above are left over from its neighbours.
void SpreadFourGroups(__m128i bytes, __m128i* first_two, __m128i* last_two) {
  // Each group's four bytes in reverse order: the 16-bit halves of each
  // 32-bit word swapped, then the bytes of each 16-bit word.
  __m128i v = _mm_or_si128(_mm_slli_epi32(bytes, 16), _mm_srli_epi32(bytes, 16));
  v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
  // The high nibble brought down to bits 0 to 3 (the bits shifted in from
  // the next byte land above them). A byte's right pixel (its low nibble)
  // comes first, since the order is reversed.
  const __m128i high = _mm_srli_epi16(v, 4);
  *first_two = _mm_unpacklo_epi8(v, high);
  *last_two = _mm_unpackhi_epi8(v, high);
}

/// The six slot bytes of two groups, spread as SpreadFourGroups leaves
/// them, as one 64-bit number (bytes 0 to 5, in slot order: the first
/// group's planes 0, 1, 2, then the second's).
uint64_t PackTwoGroups(__m128i pixels) {
  // Shifted left by 7 - p, bit p of each pixel is the bit 7 that
  // _mm_movemask_epi8 gathers (16-bit shifts carry between the bytes of a
  // word, but never into a byte's bit 7 from a bit other than its own).
  // Each mask is two slot bytes, (first group: plane 0, plane 1), (first:
  // plane 2, second: plane 0) and (second: plane 1, plane 2), whose halves
  // of eight pixels need different shifts: a 16-bit multiplication by a
  // power of two per lane makes both in one step.
  const __m128i shift76 = _mm_set_epi16(64, 64, 64, 64, 128, 128, 128, 128);
  const __m128i shift57 = _mm_set_epi16(128, 128, 128, 128, 32, 32, 32, 32);
  const __m128i shift65 = _mm_set_epi16(32, 32, 32, 32, 64, 64, 64, 64);
  const auto low = static_cast<uint32_t>(
      _mm_movemask_epi8(_mm_mullo_epi16(_mm_unpacklo_epi64(pixels, pixels), shift76)));
  const auto middle = static_cast<uint32_t>(_mm_movemask_epi8(_mm_mullo_epi16(pixels, shift57)));
  const auto high = static_cast<uint32_t>(
      _mm_movemask_epi8(_mm_mullo_epi16(_mm_unpackhi_epi64(pixels, pixels), shift65)));
  return static_cast<uint64_t>(low) | static_cast<uint64_t>(middle) << 16 |
         static_cast<uint64_t>(high) << 32;
}

/// Converts one source row with no index above 7 into the 24 bytes of its
/// slot row, written as three 64-bit words.
void ConvertRowSse2(const uint8_t* row, uint8_t* out) {
  __m128i groups[4];
  SpreadFourGroups(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)), &groups[0], &groups[1]);
  SpreadFourGroups(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16)), &groups[2],
                   &groups[3]);
  const uint64_t g01 = PackTwoGroups(groups[0]);  // slot bytes 0 to 5
  const uint64_t g23 = PackTwoGroups(groups[1]);  // 6 to 11
  const uint64_t g45 = PackTwoGroups(groups[2]);  // 12 to 17
  const uint64_t g67 = PackTwoGroups(groups[3]);  // 18 to 23
  // x86-64 is little-endian: byte b of a word is its bits 8b to 8b + 7.
  // Each word is stored alone, straight from its register.
  const uint64_t first = g01 | g23 << 48;         // slot bytes 0 to 7
  const uint64_t second = g23 >> 16 | g45 << 32;  // 8 to 15
  const uint64_t third = g45 >> 32 | g67 << 16;   // 16 to 23
  std::memcpy(out, &first, sizeof first);
  std::memcpy(out + 8, &second, sizeof second);
  std::memcpy(out + 16, &third, sizeof third);
}

#endif  // MUG_SSE2

}  // namespace

bool PixelAreaInRange(const uint8_t pixel_area[kPixelAreaSize]) {
  uint64_t any = 0;
  for (std::size_t at = 0; at < kPixelAreaSize; at += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, pixel_area + at, sizeof word);
    any |= word;
  }
  return (any & kHighIndexBits) == 0;
}

#if MUG_SSE2

void ConvertPixelAreaSse2(const uint8_t pixel_area[kPixelAreaSize], uint8_t slot[kSlotSize]) {
  // One test of the whole area first: a face without a bad index, the
  // usual case, then needs no test per row.
  const bool in_range = AreaInRangeSse2(pixel_area);
  uint8_t* out = slot;
  for (int r = kFaceHeight - 1; r >= 0; --r) {
    const uint8_t* row = pixel_area + r * kPixelRowBytes;
    if (in_range || RowInRangeSse2(row)) {
      ConvertRowSse2(row, out);
    } else {
      ConvertRow<0xF>(row, out);  // throws at the row's first index above 7
    }
    out += kSlotRowBytes;
  }
}

void ConvertPixelArea(const uint8_t pixel_area[kPixelAreaSize], uint8_t slot[kSlotSize]) {
  ConvertPixelAreaSse2(pixel_area, slot);
}

#else

void ConvertPixelArea(const uint8_t pixel_area[kPixelAreaSize], uint8_t slot[kSlotSize]) {
  ConvertPixelAreaPortable(pixel_area, slot);
}

#endif

void ConvertPixelAreaPortable(const uint8_t pixel_area[kPixelAreaSize], uint8_t slot[kSlotSize]) {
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

namespace {

/// Entry b: the four pixel-area bytes (two pixels a byte, the left one in
/// the high nibble; byte j at bits 8j to 8j + 7) of a group whose plane
/// byte is b and whose other planes are 0: bit 7 - k of b is bit 0 of
/// pixel k. A group's bytes are entry[plane 0] | entry[plane 1] << 1 |
/// entry[plane 2] << 2.
constexpr std::array<uint32_t, 256> kPlaneByteNibbles = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t b = 0; b < 256; ++b) {
    for (int k = 0; k < kPixelsPerGroup; ++k) {
      if (b >> (7 - k) & 1) table[b] |= 1u << (8 * (k / 2) + (k % 2 == 0 ? 4 : 0));
    }
  }
  return table;
}();

}  // namespace

void SlotToPixelArea(const uint8_t slot[kSlotSize], uint8_t pixel_area[kPixelAreaSize]) {
  const uint8_t* group = slot;
  // The slot is stored top row first, the area bottom row first.
  for (int y = 0; y < kFaceHeight; ++y) {
    uint8_t* out = pixel_area + (kFaceHeight - 1 - y) * kPixelRowBytes;
    for (int g = 0; g < kGroupsPerRow; ++g, group += kPlaneCount, out += kPixelsPerGroup / 2) {
      const uint32_t bytes = kPlaneByteNibbles[group[0]] | kPlaneByteNibbles[group[1]] << 1 |
                             kPlaneByteNibbles[group[2]] << 2;
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &bytes, sizeof bytes);
      } else {
        for (int j = 0; j < 4; ++j) out[j] = static_cast<uint8_t>(bytes >> 8 * j);
      }
    }
  }
}

void SlotToIndices(const uint8_t slot[kSlotSize], uint8_t indices[kFaceWidth * kFaceHeight]) {
  const uint8_t* group = slot;
  for (int g = 0; g < kFaceHeight * kGroupsPerRow; ++g, group += kPlaneCount) {
    for (int k = 0; k < kPixelsPerGroup; ++k)
      *indices++ = static_cast<uint8_t>(GroupPixel(group, k));
  }
}

void IndicesToSlot(const uint8_t indices[kFaceWidth * kFaceHeight], uint8_t slot[kSlotSize]) {
  uint8_t* group = slot;
  for (int g = 0; g < kFaceHeight * kGroupsPerRow; ++g, group += kPlaneCount) {
    uint8_t planes[kPlaneCount] = {0, 0, 0};
    for (int k = 0; k < kPixelsPerGroup; ++k, ++indices) {
      for (int b = 0; b < kPlaneCount; ++b) {
        planes[b] = static_cast<uint8_t>(planes[b] | (*indices >> b & 1) << (7 - k));
      }
    }
    std::memcpy(group, planes, kPlaneCount);
  }
}
