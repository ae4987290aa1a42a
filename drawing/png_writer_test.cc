// The PNG files of drawn pictures, and EncodeIndexedPng, the palette PNG
// files of the system's codec beneath them, read back with an independent
// decoder (stb_image).
#include "drawing/png_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/picture_codec.h"
#include "png_reader.h"

namespace {

// A palette of count (at most 256) colours, each of another red.
std::vector<uint32_t> Palette(std::size_t count) {
  std::vector<uint32_t> palette;
  for (std::size_t i = 0; i < count; ++i) {
    // Red rises while green falls, so swapped channels show: entry 2 is 0x02FD4A.
    palette.push_back(static_cast<uint32_t>(i << 16 | (255 - i) << 8 | (i * 37 & 0xFF)));
  }
  return palette;
}

// Indices that use every colour and differ between neighbours.
std::vector<uint8_t> Indices(int32_t width, int32_t height, std::size_t colours) {
  std::vector<uint8_t> indices(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    // The modulo keeps each index inside the palette. The i / 3 term makes every third step 8
    // instead of 7; with 11 colours the row starts 0, 7, 3, 0.
    indices[i] = static_cast<uint8_t>((i * 7 + i / 3) % colours);
  }
  return indices;
}

TEST(IndexedPng, DecodesToThePaletteColoursOfTheIndices) {
  struct Case {
    int32_t width, height;
    std::size_t colours;
  };
  // From a single pixel to long rows, and from one colour to the full 256. Widths such as 3, 257
  // and 1001 are not multiples of 4, so rows wrongly taken as padded would come out shifted.
  const Case cases[] = {
      {1, 1, 1},   {1, 1, 256},   {3, 5, 2},     {7, 1, 16},  {1, 9, 3},
      {5, 3, 256}, {257, 2, 256}, {1001, 3, 11}, {64, 80, 1}, {1916, 7, 11},
  };
  for (const Case& c : cases) {
    // Adds the case's size and colour count to every failure message of this round.
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                 std::to_string(c.colours) + " colours");
    const std::vector<uint32_t> palette = Palette(c.colours);
    const std::vector<uint8_t> indices = Indices(c.width, c.height, c.colours);
    const std::vector<uint8_t> file =
        platform::EncodeIndexedPng(c.width, c.height, indices.data(), palette);
    // The signature, then IHDR with bit depth 8 and colour type 3 (palette).
    ASSERT_GT(file.size(), 33u);
    // The guard above asks for more than the signature (8 bytes) and the whole IHDR chunk (4 + 4 +
    // 13 + 4 = 25), so these offsets exist.
    EXPECT_EQ(0x89, file[0]);
    EXPECT_EQ(8, file[24]);
    EXPECT_EQ(3, file[25]);
    const testpng::Image image = testpng::Decode(file);
    // Both sizes must be right before the loops look up pixels by them.
    ASSERT_EQ(c.width, image.width);
    ASSERT_EQ(c.height, image.height);
    for (int32_t y = 0; y < c.height; ++y) {
      for (int32_t x = 0; x < c.width; ++x) {
        ASSERT_EQ(palette[indices[static_cast<std::size_t>(y) * c.width + x]], image.At(x, y))
            << "pixel " << x << "," << y;
      }
    }
  }
}

TEST(IndexedPng, GivesNoFileForWhatItCannotEncode) {
  // As a 2 x 2 picture with 4 colours these indices are valid. Each case below changes one
  // argument from that, so only that one can be the reason for refusal; with 3 colours, for
  // instance, index 3 has no entry.
  const std::vector<uint8_t> indices = {0, 1, 2, 3};
  struct Case {
    const char* what;
    int32_t width, height;
    const uint8_t* indices;
    std::size_t colours;
  };
  const Case cases[] = {
      {"no width", 0, 2, indices.data(), 4},
      {"a negative width", -2, 2, indices.data(), 4},
      {"no height", 2, 0, indices.data(), 4},
      {"no indices", 2, 2, nullptr, 4},
      {"an index outside the palette", 2, 2, indices.data(), 3},
      {"no colour", 2, 2, indices.data(), 0},
      {"257 colours", 2, 2, indices.data(), 257},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(
        platform::EncodeIndexedPng(c.width, c.height, c.indices, Palette(c.colours)).empty())
        << c.what;
  }
}

TEST(PngWriter, EncodesThePixelsLosslessly) {
  RgbImage image;
  image.width = 5;
  image.height = 3;
  // 5 x 3 pixels of 3 bytes make 45 bytes. Since 29 is odd, i * 29 modulo 256 gives 45 different
  // values, so any swapped channel or moved pixel breaks the comparison.
  for (int i = 0; i < 15 * 3; ++i) image.pixels.push_back(static_cast<uint8_t>(i * 29));
  const testpng::Image decoded = testpng::Decode(EncodePng(image));
  EXPECT_EQ(5, decoded.width);
  EXPECT_EQ(3, decoded.height);
  EXPECT_EQ(image.pixels, decoded.rgb);
}

TEST(PngWriter, GivesNoFileForAnImpossibleImage) {
  struct Case {
    int width, height;
    std::size_t bytes;
  };
  // With a zero side, 0 bytes is the matching amount, so only the check of the sides can refuse
  // it. A 2 x 2 picture needs 12 bytes; 11 and 13 miss that by one either way.
  for (const Case& c : {Case{0, 3, 0}, Case{4, 0, 0}, Case{2, 2, 11}, Case{2, 2, 13}}) {
    RgbImage image;
    image.width = c.width;
    image.height = c.height;
    image.pixels.assign(c.bytes, 0);
    EXPECT_TRUE(EncodePng(image).empty()) << c.width << " x " << c.height << ", " << c.bytes;
  }
}

TEST(PngWriter, GivesNoPaletteFileForAnImpossibleImage) {
  struct Case {
    const char* what;
    int width, height;
    std::size_t indices;
    uint8_t index;
    std::size_t colours;
  };
  // The first four cases are refused by EncodePng's own size checks. The last three have matching
  // sizes and get as far as platform::EncodeIndexedPng: index 2 lies outside a palette of two, and
  // with 257 colours index 0 is valid, so the palette's size alone is at fault.
  const Case cases[] = {
      {"no width", 0, 3, 0, 0, 2},         {"no height", 4, 0, 0, 0, 2},
      {"an index short", 2, 2, 3, 0, 2},   {"an index too many", 2, 2, 5, 0, 2},
      {"an index outside", 2, 2, 4, 2, 2}, {"no colour", 2, 2, 4, 0, 0},
      {"257 colours", 2, 2, 4, 0, 257},
  };
  for (const Case& c : cases) {
    IndexedImage image;
    image.width = c.width;
    image.height = c.height;
    image.indices.assign(c.indices, c.index);
    image.palette.assign(c.colours, 0x123456);
    EXPECT_TRUE(EncodePng(image).empty()) << c.what;
  }
}

}  // namespace
