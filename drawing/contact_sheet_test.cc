/*
 * Draws contact sheets from banks built in memory and compares them with the geometry, colours and
 * label reader of testsheet. Most tests send the drawn indices through EncodePng and
 * testpng::Decode, so they judge the colours in the finished file and not only the drawing.
 * PatternBank supplies varied faces where content matters, and a bank of one repeated byte serves
 * where only the layout does. Each test builds its own bank and sheet, so they can run in any
 * order.
 */
#include "drawing/contact_sheet.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "drawing/png_writer.h"
#include "png_reader.h"
#include "sheet_reader.h"

namespace {

// A bank in which every pixel of every face is different from its
// neighbours in the face and from the same pixel of the next face.
std::vector<uint8_t> PatternBank() {
  // The seed is fixed, so each run sees the same bank and a failure can be repeated. The unsigned
  // state wraps at 32 bits by design. The byte comes from bits 16 to 23 because the lowest bits of
  // such a generator repeat after very few steps.
  std::vector<uint8_t> bank(kBankSize);
  uint32_t state = 12345;
  for (uint8_t& byte : bank) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 16);
  }
  return bank;
}

// Takes the palette overload of EncodePng, so the result holds RGB colours where the drawn image
// holds indices.
testpng::Image AsPng(const IndexedImage& image) { return testpng::Decode(EncodePng(image)); }

// Includes the first and last face, and 392, which has 391 faces before and after it.
constexpr int kChosenFaces[] = {1, 2, 28, 29, 30, 58, 392, 755, 782, 783};

TEST(ContactSheet, HasTheGridsSize) {
  const std::vector<uint8_t> bank(kBankSize, 0);
  const IndexedImage sheet = DrawContactSheet(bank.data());
  EXPECT_EQ(testsheet::kWidth, sheet.width);
  EXPECT_EQ(testsheet::kHeight, sheet.height);
  EXPECT_EQ(static_cast<std::size_t>(sheet.width) * sheet.height, sheet.indices.size());
}

TEST(ContactSheet, PutsEveryFaceInItsCell) {
  // ASSERT stops at the first misplaced face, since one wrong step in the grid would shift
  // hundreds of others.
  for (int32_t n = 1; n <= kFaceCount; ++n) {
    const SheetPoint at = FaceOrigin(n);
    const testsheet::Point expected = testsheet::FaceOrigin(n);
    ASSERT_EQ(expected.x, at.x) << "face " << n;
    ASSERT_EQ(expected.y, at.y) << "face " << n;
  }
}

TEST(ContactSheet, DrawsEachFacePixelInItsDefaultColour) {
  const std::vector<uint8_t> bank = PatternBank();
  const testpng::Image sheet = AsPng(DrawContactSheet(bank.data()));
  // A sheet of another width ends the test here, before any pixel is looked up at positions that
  // assume this one.
  ASSERT_EQ(testsheet::kWidth, sheet.width);
  for (int n : kChosenFaces) {
    const testsheet::Point face = testsheet::FaceOrigin(n);
    const uint8_t* slot = bank.data() + SlotOffset(n);
    for (int y = 0; y < kFaceHeight; ++y) {
      for (int x = 0; x < kFaceWidth; ++x) {
        // The expected colour is worked out from the slot's bytes by testsheet, so the drawing
        // code is not compared with itself.
        ASSERT_EQ(testsheet::Colour(testsheet::SlotIndex(slot, x, y)),
                  sheet.At(face.x + x, face.y + y))
            << "face " << n << " pixel " << x << "," << y;
      }
    }
  }
}

TEST(ContactSheet, SeparatesCellsByGaps) {
  // With every bit set, each pixel has a 1 in all three planes: index 1 + 2 + 4 = 7.
  const std::vector<uint8_t> bank(kBankSize, 0xFF);  // white faces
  const IndexedImage drawn = DrawContactSheet(bank.data());
  const testpng::Image sheet = AsPng(drawn);
  ASSERT_EQ(testsheet::kWidth, sheet.width);
  // The gap left of, right of, above and below chosen cells, and the
  // sheet's corners.
  for (int n : kChosenFaces) {
    const testsheet::Point face = testsheet::FaceOrigin(n);
    // The first row below the label strip, so cell_bottom - 1 + g starts at that row for g = 1.
    // The right side counts the same way from the face's last column.
    const int cell_bottom = face.y + testsheet::kFaceHeight + testsheet::kLabelHeight;
    for (int g = 1; g <= testsheet::kGap; ++g) {
      EXPECT_EQ(kGapColour, sheet.At(face.x - g, face.y + 10)) << "left of face " << n;
      EXPECT_EQ(kGapColour, sheet.At(face.x + kFaceWidth - 1 + g, face.y + 10)) << n;
      EXPECT_EQ(kGapColour, sheet.At(face.x + 10, face.y - g)) << "above face " << n;
      EXPECT_EQ(kGapColour, sheet.At(face.x + 10, cell_bottom - 1 + g)) << "below " << n;
    }
    // Two opposite corners of the face must still be white, so the gap does not eat into it, and
    // the strip must start in the row right after the face.
    EXPECT_EQ(0xFFFFFFu, sheet.At(face.x, face.y)) << "face " << n;
    EXPECT_EQ(0xFFFFFFu, sheet.At(face.x + kFaceWidth - 1, face.y + kFaceHeight - 1)) << n;
    EXPECT_EQ(kLabelColour, sheet.At(face.x, face.y + kFaceHeight)) << "strip of face " << n;
  }
  EXPECT_EQ(kGapColour, sheet.At(0, 0));
  EXPECT_EQ(kGapColour, sheet.At(sheet.width - 1, sheet.height - 1));
  // The sheet's own colours must differ from all eight face colours. Otherwise the gap checks
  // above could pass on a pixel that belongs to a face.
  for (uint32_t own : {kGapColour, kLabelColour, kDigitColour}) {
    for (int i = 0; i < 8; ++i) EXPECT_NE(testsheet::Colour(i), own) << "index " << i;
  }
}

TEST(ContactSheet, LabelsEachCellWithItsFaceNumber) {
  const std::vector<uint8_t> bank = PatternBank();
  const testpng::Image sheet = AsPng(DrawContactSheet(bank.data()));
  ASSERT_EQ(testsheet::kWidth, sheet.width);
  // Every digit appears among these, in every position of a label.
  for (int n : {1, 7, 10, 23, 45, 68, 99, 100, 456, 589, 777, 783}) {
    EXPECT_EQ(std::to_string(n), testsheet::ReadLabel(sheet, n)) << "face " << n;
  }
  // The chosen numbers above use EXPECT and report each failure; this full pass stops at the
  // first.
  for (int32_t n = 1; n <= kFaceCount; ++n) {
    ASSERT_EQ(std::to_string(n), testsheet::ReadLabel(sheet, n)) << "face " << n;
  }
}

TEST(ContactSheet, IsAPalettePngOfTheDrawnIndices) {
  const std::vector<uint8_t> bank = PatternBank();
  const IndexedImage drawn = DrawContactSheet(bank.data());
  // Eight face colours, then gap, label and digit colour: 8 + 3 = 11. ASSERT, because the next
  // line reads entries 0 to 7.
  ASSERT_EQ(11u, drawn.palette.size());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(testsheet::Colour(i), drawn.palette[i]) << "index " << i;
  const std::vector<uint8_t> file = EncodePng(drawn);
  // IHDR: bit depth 8, colour type 3 (palette).
  ASSERT_GT(file.size(), 26u);
  // The signature takes 8 bytes, the chunk's length and type 4 each, width and height 4 each: 8 +
  // 8 + 8 = 24.
  EXPECT_EQ(8, file[24]);
  EXPECT_EQ(3, file[25]);
  const testpng::Image sheet = testpng::Decode(file);
  ASSERT_EQ(testsheet::kWidth, sheet.width);
  ASSERT_EQ(testsheet::kHeight, sheet.height);
  for (int y = 0; y < sheet.height; ++y) {
    for (int x = 0; x < sheet.width; ++x) {
      const uint8_t index = drawn.indices[static_cast<std::size_t>(y) * drawn.width + x];
      // Checked before the index is used to look up the palette on the next line.
      ASSERT_LT(index, drawn.palette.size());
      ASSERT_EQ(drawn.palette[index], sheet.At(x, y)) << "pixel " << x << "," << y;
    }
  }
}

TEST(ContactSheet, FontHasTheDigitsAndNothingOutside) {
  // The font as the sheet shows it: digit 8 is the full box with two holes.
  for (int row = 0; row < kGlyphHeight; ++row) {
    for (int column = 0; column < kGlyphWidth; ++column) {
      EXPECT_EQ(!(column == 1 && (row == 1 || row == 3)), DigitGlyphPixel(8, column, row))
          << column << "," << row;
    }
  }
  // The top row of digit 1 is ".#.", so its corner is dark where that of digit 8 is lit.
  EXPECT_FALSE(DigitGlyphPixel(1, 0, 0));
  EXPECT_TRUE(DigitGlyphPixel(1, 1, 0));
  // Each case is one step outside a single bound. Digit 8 is lit all along its edge, so a column
  // of 3 wrongly clamped to 2 would give true and be caught.
  for (const auto& [digit, column, row] :
       {std::tuple{-1, 0, 0}, std::tuple{10, 0, 0}, std::tuple{8, -1, 0}, std::tuple{8, 3, 0},
        std::tuple{8, 0, -1}, std::tuple{8, 0, 5}}) {
    EXPECT_FALSE(DigitGlyphPixel(digit, column, row)) << digit << " " << column << "," << row;
  }
}

}  // namespace
