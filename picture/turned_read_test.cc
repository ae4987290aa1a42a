// Reading a picture through a turned region: unturned it is the crop
// itself, pixel for pixel; turned it levels what the turn says, in the
// direction it says; what lies outside the picture is transparent; and a
// large region is reduced without aliasing.
#include "picture/turned_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

namespace {

using platform::RgbaImage;

RgbaImage Filled(int32_t width, int32_t height, uint8_t value) {
  RgbaImage image{width, height,
                  std::vector<uint8_t>(static_cast<std::size_t>(width * height) * 4, value)};
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  return image;
}

const uint8_t* At(const RgbaImage& image, int64_t x, int64_t y) {
  return &image.rgba[static_cast<std::size_t>(y * image.width + x) * 4];
}

TEST(TurnedRead, UnturnedIsTheCropPixelForPixel) {
  RgbaImage picture = Filled(50, 40, 255);
  for (std::size_t i = 0; i < picture.rgba.size(); ++i) {
    picture.rgba[i] = static_cast<uint8_t>(i * 7 % 251);
  }
  RgbaImage out;
  messages::Message reason;
  const TurnedRegion region{{7, 5, 20, 25}, 0};
  ASSERT_TRUE(ReadThroughTurn(picture, 50, 40, region, &out, &reason));
  ASSERT_EQ(20, out.width);
  ASSERT_EQ(25, out.height);
  for (int64_t y = 0; y < out.height; ++y) {
    for (int64_t x = 0; x < out.width; ++x) {
      const uint8_t* got = At(out, x, y);
      const uint8_t* want = At(picture, x + 7, y + 5);
      // Colours compared where they are not transparent.
      ASSERT_EQ(want[3], got[3]) << x << "," << y;
      if (want[3] == 0) continue;
      ASSERT_LE(std::abs(want[0] - got[0]), 1) << x << "," << y;
      ASSERT_LE(std::abs(want[1] - got[1]), 1) << x << "," << y;
      ASSERT_LE(std::abs(want[2] - got[2]), 1) << x << "," << y;
    }
  }
}

/// A white picture with a black line through its middle that falls
/// `degrees` clockwise (its right end lower).
RgbaImage Line(int32_t side, double degrees) {
  RgbaImage picture = Filled(side, side, 255);
  const double slope = std::tan(degrees * std::numbers::pi / 180);
  for (int64_t x = 0; x < side; ++x) {
    const double y = side / 2.0 + (static_cast<double>(x) + 0.5 - side / 2.0) * slope;
    for (int64_t dy = -1; dy <= 1; ++dy) {
      const auto row = static_cast<int64_t>(std::floor(y)) + dy;
      if (row < 0 || row >= side) continue;
      uint8_t* p = &picture.rgba[static_cast<std::size_t>(row * side + x) * 4];
      p[0] = p[1] = p[2] = 0;
    }
  }
  return picture;
}

/// The rows that hold each column's darkest pixel, lowest and highest, over
/// the middle columns of a picture.
std::pair<int64_t, int64_t> DarkRows(const RgbaImage& image) {
  int64_t lowest = image.height, highest = -1;
  for (int64_t x = image.width / 4; x < image.width * 3 / 4; ++x) {
    int64_t darkest = 0;
    for (int64_t y = 1; y < image.height; ++y) {
      if (At(image, x, y)[0] < At(image, x, darkest)[0]) darkest = y;
    }
    lowest = std::min(lowest, darkest);
    highest = std::max(highest, darkest);
  }
  return {lowest, highest};
}

// A turn of +10 degrees levels a line whose right end falls 10 degrees; a
// turn of -10 doubles its slope; no turn leaves it falling.
TEST(TurnedRead, APositiveTurnLevelsWhatFallsToTheRight) {
  const RgbaImage picture = Line(200, 10);
  const struct {
    int turn;
    bool level;
  } cases[] = {{100, true}, {-100, false}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.turn);
    RgbaImage out;
    messages::Message reason;
    ASSERT_TRUE(ReadThroughTurn(picture, 200, 200, {{60, 50, 80, 100}, c.turn}, &out, &reason));
    const auto [lowest, highest] = DarkRows(out);
    // Across the middle 40 columns a slope of 10 degrees falls 7 rows.
    if (c.level) {
      EXPECT_LE(highest - lowest, 1);
    } else {
      EXPECT_GE(highest - lowest, 5);
    }
  }
}

// Turned 45 degrees in a picture just its size, the region's corners lie
// outside: transparent there, the picture's own in the middle.
TEST(TurnedRead, OutsideThePictureIsTransparent) {
  const RgbaImage picture = Filled(40, 50, 200);
  RgbaImage out;
  messages::Message reason;
  ASSERT_TRUE(ReadThroughTurn(picture, 40, 50, {{0, 0, 40, 50}, 450}, &out, &reason));
  EXPECT_EQ(0, At(out, 0, 0)[3]);
  EXPECT_EQ(0, At(out, 39, 49)[3]);
  const uint8_t* middle = At(out, 20, 25);
  EXPECT_EQ(255, middle[3]);
  EXPECT_EQ(200, middle[0]);
}

// A region of 1,000 rows of a one-pixel checkerboard is read as a picture
// of at most kTurnedMaxRows rows, each pixel the checkerboard's mean in linear
// light (sRGB 188), not the black or white that one point in each would
// give; and from a picture given at half its size, the same region reads
// the same.
TEST(TurnedRead, ALargeRegionIsReducedWithoutAliasing) {
  RgbaImage board = Filled(800, 1000, 255);
  for (int64_t y = 0; y < board.height; ++y) {
    for (int64_t x = (y & 1); x < board.width; x += 2) {
      uint8_t* p = &board.rgba[static_cast<std::size_t>(y * board.width + x) * 4];
      p[0] = p[1] = p[2] = 0;
    }
  }
  RgbaImage out;
  messages::Message reason;
  ASSERT_TRUE(ReadThroughTurn(board, 800, 1000, {{0, 0, 800, 1000}, 30}, &out, &reason));
  // Four rows to one.
  EXPECT_EQ(250, out.height);
  EXPECT_EQ(200, out.width);
  for (int64_t y = out.height / 4; y < out.height * 3 / 4; y += 7) {
    for (int64_t x = out.width / 4; x < out.width * 3 / 4; x += 7) {
      ASSERT_NEAR(188, At(out, x, y)[0], 12) << x << "," << y;
    }
  }
  // A grey picture at half size, read as a full-size one of twice its sides.
  const RgbaImage half = Filled(400, 500, 120);
  ASSERT_TRUE(ReadThroughTurn(half, 800, 1000, {{100, 100, 400, 500}, 0}, &out, &reason));
  EXPECT_EQ(200, out.width);
  EXPECT_EQ(250, out.height);
  EXPECT_EQ(120, At(out, 100, 100)[0]);
}

}  // namespace
