// The contact sheet: every face of a bank in one picture, in the default
// colours, each over a strip that carries its face number; drawn as palette
// indices (the sheet has eleven colours), so that drawing/png_writer.h
// makes an 8-bit palette PNG of it.
//
// Face n lies in column (n - 1) mod 29 and row (n - 1) div 29:
//
//   gap | face 1 | gap | face 2 | gap ... | face 29  | gap
//       | label  |     | label  |         | label    |
//   gap
//   gap | face 30| gap ...
//
// Every cell is the 64 x 80 face over a 14-pixel label strip; a 2-pixel gap
// surrounds every cell. The number is drawn in a 3 x 5 digit font, each font
// pixel a square of 2 x 2, dark on the light strip, centred.
#pragma once

#include <cstdint>

#include "bank/bank_format.h"
#include "drawing/digit_font.h"
#include "drawing/image.h"

inline constexpr int kSheetColumns = 29;
/// 29 x 27 = 783 cells, one for each face.
inline constexpr int kSheetRows = 27;
static_assert(kSheetColumns * kSheetRows == kFaceCount);
inline constexpr int kSheetGap = 2;
/// Each font pixel of a label is 2 x 2 pixels.
inline constexpr int kGlyphScale = 2;
/// 2 pixels above and below the 5 x 2 pixels of a digit.
inline constexpr int kLabelHeight = kGlyphHeight * kGlyphScale + 2 * 2;
inline constexpr int kCellWidth = kFaceWidth;
/// 80 + 14.
inline constexpr int kCellHeight = kFaceHeight + kLabelHeight;
/// 29 x (64 + 2) + 2 = 1,916.
inline constexpr int kSheetWidth = kSheetColumns * (kCellWidth + kSheetGap) + kSheetGap;
/// 27 x (94 + 2) + 2 = 2,594.
inline constexpr int kSheetHeight = kSheetRows * (kCellHeight + kSheetGap) + kSheetGap;

/// Colours of the sheet's own parts, as 0xRRGGBB; none is a face colour.
inline constexpr uint32_t kGapColour = 0x505050;
inline constexpr uint32_t kLabelColour = 0xD0D0D0;
inline constexpr uint32_t kDigitColour = 0x202020;

/// The sheet's palette indices: 0 to 7 are the face colours (DefaultColour
/// of the same index), then the sheet's own three colours.
inline constexpr uint8_t kGapIndex = 8;
inline constexpr uint8_t kLabelIndex = 9;
inline constexpr uint8_t kDigitIndex = 10;

/// Top-left corner of face n's picture on the sheet (1 <= n <= 783); its
/// label strip lies right under it.
struct SheetPoint {
  int x;
  int y;
};
SheetPoint FaceOrigin(int32_t face_number);

/// Draws the sheet of a whole bank image (kBankSize bytes), in the palette
/// described at kGapIndex.
IndexedImage DrawContactSheet(const uint8_t bank[kBankSize]);
