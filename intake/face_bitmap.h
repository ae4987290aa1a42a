// One face's bitmap, in and out: the checks that a bitmap must pass for its
// pixels to become a face, and the bitmap that the programs write, which
// those checks take back bit for bit. No file access here.
//
// What a face bitmap must be (the import's rules): a file whose first
// 3,000 bytes hold the header fields
//
//   offset 10   bfOffBits, unsigned 32-bit: where the pixel array begins
//   offset 18   width, signed 32-bit: 64
//   offset 22   height, signed 32-bit: +80 (bottom row first)
//
// and, at bfOffBits, the 2,560 bytes of the 4-bit pixel area. Nothing else
// counts: not the bit depth, not the colour table.
//
// The bitmap as the programs write it: a Windows BMP of 64 x 80 pixels at
// 4 bits per pixel, bottom row first, with the 40-byte info header and a
// 16-entry colour table whose first eight entries are the bank's colours.
//
//   offset 0    file header, 14 bytes ("BM", file size, bfOffBits 118)
//   offset 14   info header, 40 bytes (64, +80, 1 plane, 4 bits, no compression)
//   offset 54   colour table, 16 x 4 bytes (blue, green, red, 0)
//   offset 118  pixel array, 80 rows x 32 bytes     (2,678 bytes in all)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bank/result_codes.h"
#include "intake/plane_codec.h"

/// At most this much of a bitmap file counts: its pixel array must end
/// within it.
inline constexpr std::size_t kFaceBitmapHeadSize = 3000;

/// Checks the first bytes of a bitmap file (length of them, at most
/// kFaceBitmapHeadSize) and copies its pixel area into pixel_area. Returns
/// kResultOk; kErrWrongWidthHeight when it is not 64 x +80 pixels;
/// kErrBrokenBitmap when the bytes are too few for the header fields, or for
/// the pixel area at bfOffBits. pixel_area is written only on kResultOk.
/// The colour indices are not looked at (PixelAreaInRange does that).
int32_t CheckFaceBitmap(const uint8_t* head, std::size_t length,
                        uint8_t pixel_area[kPixelAreaSize]);

inline constexpr std::size_t kFaceBitmapPixelOffset = 14 + 40 + 16 * 4;
inline constexpr std::size_t kFaceBitmapSize = kFaceBitmapPixelOffset + kPixelAreaSize;

/// The whole bitmap file for a pixel area (bottom row first, two pixels a
/// byte, left pixel in the high nibble).
std::vector<uint8_t> EncodeFaceBitmap(const uint8_t pixel_area[kPixelAreaSize]);

/// The whole bitmap file of a face slot: the slot's colour indices in a
/// 4-bit bitmap of the default colours, which the import takes back into
/// the same slot bit for bit.
std::vector<uint8_t> EncodeSlotBitmap(const uint8_t slot[kSlotSize]);
