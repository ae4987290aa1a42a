/*
 * Draws the sheet that sets converted pictures beside their faces. DrawPreview sizes the image by
 * the number of faces and fills it with the gap's colour, then draws both pictures and the
 * number's strip of each cell at the corner PreviewCellOrigin gives. The fill has to come first,
 * since the gaps are simply what no cell covers.
 */
#include "converter/preview.h"

#include <algorithm>

#include "drawing/label.h"
#include "intake/face_bitmap.h"

namespace {

// Does not check x and y, so the caller must keep them inside the image.
void Put(RgbImage& image, int x, int y, const uint8_t rgb[3]) {
  std::copy(rgb, rgb + 3, &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3]);
}

// Each pixel of a 64 x 80 picture as a square of kPreviewScale pixels.
template <typename Colour>
void DrawEnlarged(RgbImage& image, int left, int top, Colour colour) {
  for (int y = 0; y < kFaceHeight; ++y) {
    for (int x = 0; x < kFaceWidth; ++x) {
      uint8_t rgb[3];
      // Asked once for each source pixel; the result then fills 4 x 4 = 16 pixels.
      colour(x, y, rgb);
      for (int dy = 0; dy < kPreviewScale; ++dy) {
        for (int dx = 0; dx < kPreviewScale; ++dx) {
          Put(image, left + x * kPreviewScale + dx, top + y * kPreviewScale + dy, rgb);
        }
      }
    }
  }
}

}  // namespace

SheetPoint PreviewCellOrigin(int cell) {
  // Cell 5 is column 1 of row 1, so its corner is x = 8 + 524 = 532 and y = 8 + 356 = 364.
  const int column = cell % kPreviewColumns;
  const int row = cell / kPreviewColumns;
  return {kPreviewGap + column * (kPreviewCellWidth + kPreviewGap),
          kPreviewGap + row * (kPreviewCellHeight + kPreviewGap)};
}

RgbImage DrawPreview(const std::vector<PreviewFace>& faces) {
  RgbImage image;
  const int count = static_cast<int>(std::min<std::size_t>(faces.size(), kPreviewMaxFaces));
  if (count == 0) return image;
  const int columns = std::min(count, kPreviewColumns);
  // Rounds up: 5 faces take (5 + 3) / 4 = 2 rows. Fewer than four faces make the sheet narrower
  // instead of leaving empty columns.
  const int rows = (count + kPreviewColumns - 1) / kPreviewColumns;
  image.width = columns * (kPreviewCellWidth + kPreviewGap) + kPreviewGap;
  image.height = rows * (kPreviewCellHeight + kPreviewGap) + kPreviewGap;
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  Fill(image, {0, 0, image.width, image.height}, kGapColour);
  for (int i = 0; i < count; ++i) {
    const SheetPoint cell = PreviewCellOrigin(i);
    const FacePicture& picture = faces[i].picture;
    DrawEnlarged(image, cell.x, cell.y, [&](int x, int y, uint8_t rgb[3]) {
      const uint8_t* source = &picture.fitted[(static_cast<std::size_t>(y) * kFaceWidth + x) * 3];
      std::copy(source, source + 3, rgb);
    });
    DrawEnlarged(image, cell.x + kPreviewPictureWidth + kPreviewPairGap, cell.y,
                 [&](int x, int y, uint8_t rgb[3]) {
                   // The mask keeps the index within the eight colours. The colour holds red in
                   // bits 16 to 23, green in 8 to 15 and blue in the lowest eight.
                   const uint32_t colour = DefaultColour(
                       picture.indices[static_cast<std::size_t>(y) * kFaceWidth + x] & 7);
                   rgb[0] = static_cast<uint8_t>(colour >> 16);
                   rgb[1] = static_cast<uint8_t>(colour >> 8);
                   rgb[2] = static_cast<uint8_t>(colour);
                 });
    DrawLabel(image,
              {cell.x, cell.y + kPreviewPictureHeight, kPreviewCellWidth, kPreviewLabelHeight},
              faces[i].face_number, kPreviewDigitScale, kLabelColour, kDigitColour);
  }
  return image;
}
