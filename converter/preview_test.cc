/*
 * Checks the preview's size and pixels against a layout written here in plain numbers, so that a
 * changed constant in the header shows as a failure. RandomFaces makes the content and DrawPreview
 * the sheet; the second test sends the sheet through EncodePng and a decoder before it compares
 * pixels. The points compared lie mostly on edges and corners, where a shift by one pixel would
 * show.
 */
#include "converter/preview.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "drawing/png_writer.h"
#include "png_reader.h"
#include "sheet_reader.h"

namespace {

// The layout, written down here apart from the drawing: cells of 516 x 348
// (two pictures of 256 x 320, 4 apart, over a 28-pixel strip), 8 pixels
// of gap around each, four to a row.
constexpr int kCellWidth = 516, kCellHeight = 348, kGap = 8, kScale = 4, kStrip = 28;

std::vector<PreviewFace> RandomFaces(int count, uint32_t seed) {
  // The seed makes the faces the same in each run. The standard fixes this engine's output, and
  // the values are reduced with %, because the results of the library's distributions may differ
  // between implementations.
  std::mt19937 random(seed);
  std::vector<PreviewFace> faces(count);
  for (int i = 0; i < count; ++i) {
    faces[i].face_number = static_cast<int32_t>(random() % 783 + 1);
    for (uint8_t& byte : faces[i].picture.fitted) byte = static_cast<uint8_t>(random());
    for (uint8_t& index : faces[i].picture.indices) index = static_cast<uint8_t>(random() % 8);
  }
  return faces;
}

uint32_t Fitted(const FacePicture& picture, int x, int y) {
  const uint8_t* p = &picture.fitted[(static_cast<std::size_t>(y) * 64 + x) * 3];
  return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
}

TEST(Preview, SizeGrowsByCellsFourToARow) {
  struct Case {
    int faces, width, height;
  };
  // Up to four faces widen the sheet, and the fifth starts a row. 100 faces make 25 rows: 8 + 4 *
  // 524 = 2104 wide and 8 + 25 * 356 = 8908 high.
  const Case cases[] = {
      {1, kGap + kCellWidth + kGap, kGap + kCellHeight + kGap},
      {3, kGap + 3 * (kCellWidth + kGap), kGap + kCellHeight + kGap},
      {4, kGap + 4 * (kCellWidth + kGap), kGap + kCellHeight + kGap},
      {5, kGap + 4 * (kCellWidth + kGap), kGap + 2 * (kCellHeight + kGap)},
      {100, 2104, 8908},
      {101, 2104, 8908},  // at most 100 faces
  };
  for (const Case& c : cases) {
    const RgbImage image = DrawPreview(RandomFaces(c.faces, 1));
    EXPECT_EQ(c.width, image.width) << c.faces;
    EXPECT_EQ(c.height, image.height) << c.faces;
    EXPECT_EQ(static_cast<std::size_t>(c.width) * c.height * 3, image.pixels.size());
  }
  // No faces give an image of width 0, for which EncodePng returns no bytes.
  EXPECT_EQ(0, DrawPreview({}).width);
  EXPECT_TRUE(EncodePng(DrawPreview({})).empty());
}

TEST(Preview, ShowsEachFittedPictureBesideItsFaceOverItsNumber) {
  std::vector<PreviewFace> faces = RandomFaces(6, 2);
  // Numbers of one, two and three digits, so that the label is read at each width it can have.
  const int32_t numbers[] = {1, 42, 783, 100, 7, 560};
  for (int i = 0; i < 6; ++i) faces[i].face_number = numbers[i];
  // Read back from the PNG file, as a viewer sees it.
  const testpng::Image png = testpng::Decode(EncodePng(DrawPreview(faces)));
  ASSERT_EQ(kGap + 4 * (kCellWidth + kGap), png.width);
  ASSERT_EQ(kGap + 2 * (kCellHeight + kGap), png.height);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("cell " + std::to_string(i));
    // % and * group from the left, so this is the column times the step of 524; i / 4 below is the
    // row in the same way.
    const int left = kGap + i % 4 * (kCellWidth + kGap);
    const int top = kGap + i / 4 * (kCellHeight + kGap);
    EXPECT_EQ(left, PreviewCellOrigin(i).x);
    EXPECT_EQ(top, PreviewCellOrigin(i).y);
    const int face_left = left + 256 + 4;
    for (const auto& [x, y] :
         {std::pair{0, 0}, {63, 0}, {0, 79}, {63, 79}, {17, 41}, {40, 3}, {31, 60}}) {
      // The four corners of the 4 x 4 square that one source pixel becomes; an enlargement that is
      // shifted or too small misses at least one.
      for (const auto& [dx, dy] : {std::pair{0, 0}, {3, 0}, {0, 3}, {3, 3}}) {
        EXPECT_EQ(Fitted(faces[i].picture, x, y),
                  png.At(left + x * kScale + dx, top + y * kScale + dy))
            << x << "," << y;
        EXPECT_EQ(testsheet::Colour(faces[i].picture.indices[y * 64 + x]),
                  png.At(face_left + x * kScale + dx, top + y * kScale + dy))
            << x << "," << y;
      }
    }
    // Between the pictures, around the cell: the gap's colour.
    for (int y : {0, 100, 319}) {
      // Covers all four columns between the two pictures, 256 to 259 from the cell's left.
      for (int x = left + 256; x < face_left; ++x) EXPECT_EQ(kGapColour, png.At(x, top + y));
      EXPECT_EQ(kGapColour, png.At(left - 1, top + y));
      EXPECT_EQ(kGapColour, png.At(left + kCellWidth, top + y));
    }
    // One pixel above the cell and one below it, so a cell drawn too high or too tall is caught.
    EXPECT_EQ(kGapColour, png.At(left + 5, top - 1));
    EXPECT_EQ(kGapColour, png.At(left + 5, top + kCellHeight));
    EXPECT_EQ(kLabelColour, png.At(left, top + 320));
    EXPECT_EQ(kLabelColour, png.At(left + kCellWidth - 1, top + kCellHeight - 1));
    EXPECT_EQ(std::to_string(numbers[i]),
              testsheet::ReadNumber(png, left, top + 320, kCellWidth, kStrip, kScale));
  }
  // The cells after the sixth of the second row are gap.
  EXPECT_EQ(kGapColour, png.At(kGap + 2 * (kCellWidth + kGap) + 100, png.height - 100));
}

}  // namespace
