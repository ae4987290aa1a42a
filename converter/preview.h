// The preview: one picture that shows, for each converted picture, the
// picture as fitted to 64 x 80 beside its face in the bank's colours, both
// 4 x larger, over a strip with the face number. Cells run left to right,
// four to a row, in the order of the run:
//
//   gap | fitted 256 x 320 | 4 | face 256 x 320 | gap | fitted ... | gap
//       | label strip (28) across both          |
//   gap
//
// The number is drawn in the contact sheet's 3 x 5 digit font, each font
// pixel a square of 4 x 4, dark on the light strip, centred.
#pragma once

#include <cstdint>
#include <vector>

#include "drawing/contact_sheet.h"
#include "drawing/image.h"
#include "picture/face_picture.h"

inline constexpr int kPreviewScale = 4;
/// 64 x 4 = 256 by 80 x 4 = 320.
inline constexpr int kPreviewPictureWidth = kFaceWidth * kPreviewScale;
inline constexpr int kPreviewPictureHeight = kFaceHeight * kPreviewScale;
/// Between a fitted picture and its face.
inline constexpr int kPreviewPairGap = 4;
inline constexpr int kPreviewDigitScale = 4;
/// 4 pixels above and below the 5 x 4 pixels of a digit.
inline constexpr int kPreviewLabelHeight = kGlyphHeight * kPreviewDigitScale + 2 * 4;
/// 256 + 4 + 256 = 516.
inline constexpr int kPreviewCellWidth = 2 * kPreviewPictureWidth + kPreviewPairGap;
/// 320 + 28 = 348.
inline constexpr int kPreviewCellHeight = kPreviewPictureHeight + kPreviewLabelHeight;
inline constexpr int kPreviewGap = 8;
inline constexpr int kPreviewColumns = 4;
/// A preview shows at most this many faces, the first of the run: 100
/// cells are 2,104 x 8,908 pixels, 56 MB drawn.
inline constexpr int kPreviewMaxFaces = 100;

/// One cell's content.
struct PreviewFace {
  int32_t face_number = 0;
  FacePicture picture;
};

/// Top-left corner of the fitted picture of cell i (0-based); the face lies
/// kPreviewPictureWidth + kPreviewPairGap to its right, the label strip
/// right under both.
SheetPoint PreviewCellOrigin(int cell);

/// Draws the preview of 1 to kPreviewMaxFaces faces (the first
/// kPreviewMaxFaces of more); an empty image for none.
RgbImage DrawPreview(const std::vector<PreviewFace>& faces);
