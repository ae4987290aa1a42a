// Our own reader of Windows and OS/2 bitmaps (BMP), the same on every
// platform, so that one bitmap gives one face everywhere.
//
//   offset 0    file header, 14 bytes: "BM", file size, reserved, pixel offset
//   offset 14   info header: 12 bytes (OS/2 core), 40 (INFO), 52, 56, 108 (V4)
//               or 124 (V5) bytes
//   then        the colour masks (BI_BITFIELDS after a 40-byte header), the
//               colour table (up to 256 entries of 4 bytes; 3 for OS/2 core)
//   pixel offset the rows, bottom row first (top row first when the height
//               is negative), each padded to 4 bytes; or an RLE stream
//
// Read: 1, 4 and 8 bits with a colour table; 16 and 32 bits as BI_RGB or
// BI_BITFIELDS (BI_ALPHABITFIELDS too), 24 bits as BI_RGB; RLE8 and RLE4.
//
// Decided where bitmaps in the wild disagree:
// - The fourth byte of a 32-bit BI_RGB pixel is its alpha, and an alpha
//   mask (V3 to V5 headers, BI_ALPHABITFIELDS) gives one, unless every pixel
//   would be fully transparent: such a bitmap is opaque (its fourth bytes are
//   the "reserved" zeros most writers put there).
// - Pixels that an RLE stream leaves unset (skipped by a delta or an early
//   end of line or bitmap) are transparent, so they show the background.
// - A colour index past the colour table is black.
// - The colour table may be shorter than its header says: the entries that
//   lie before the pixels are read, the rest are black.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/picture_codec.h"

/// True when the bytes begin as a bitmap does ("BM").
bool LooksLikeBmp(const uint8_t* bytes, std::size_t size);

/// The size of the bitmap that the file's headers say (every header form
/// that ReadBmp reads); false when they say none.
bool BmpSize(const uint8_t* bytes, std::size_t size, int64_t* width, int64_t* height);

/// Decodes a whole bitmap file held in memory into image. Returns false with
/// a one-line reason (e.g. "truncated BMP file", "picture of 20000 x 100
/// pixels is larger than 16384 x 16384") on any fault; the size is checked
/// from the header before any pixel is allocated.
bool ReadBmp(const uint8_t* bytes, std::size_t size, const platform::PixelLimit& limit,
             platform::RgbaImage* image, messages::Message* reason);
