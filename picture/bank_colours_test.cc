#include "picture/bank_colours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "intake/face_bitmap.h"

namespace {

constexpr DitherMode kModes[] = {DitherMode::kSearch, DitherMode::kDiffusion, DitherMode::kOrdered,
                                 DitherMode::kNone};

const char* Name(DitherMode mode) {
  return mode == DitherMode::kSearch      ? "search"
         : mode == DitherMode::kDiffusion ? "diffusion"
         : mode == DitherMode::kOrdered   ? "ordered"
                                          : "none";
}

TEST(BankColours, SrgbAndLinearRoundTrip) {
  EXPECT_EQ(SrgbToLinear(0), 0.0f);
  EXPECT_EQ(SrgbToLinear(255), 1.0f);
  // The sRGB curve at a few known points.
  EXPECT_NEAR(SrgbToLinear(128), 0.21586, 1e-5);
  EXPECT_NEAR(SrgbToLinear(10), 10 / 255.0 / 12.92, 1e-7);
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(LinearToSrgb(SrgbToLinear(static_cast<uint8_t>(v))), v);
    if (v > 0) {
      EXPECT_LT(SrgbToLinear(static_cast<uint8_t>(v - 1)), SrgbToLinear(static_cast<uint8_t>(v)));
    }
  }
  EXPECT_EQ(LinearToSrgb(-1.0f), 0);
  EXPECT_EQ(LinearToSrgb(2.0f), 255);
}

TEST(BankColours, BankColoursAreTheExportersColours) {
  for (int i = 0; i < 8; ++i) {
    float rgb[3];
    BankColourLinear(i, rgb);
    const uint32_t colour = DefaultColour(i);
    EXPECT_EQ(rgb[0], (colour >> 16 & 0xFF) ? 1.0f : 0.0f) << i;
    EXPECT_EQ(rgb[1], (colour >> 8 & 0xFF) ? 1.0f : 0.0f) << i;
    EXPECT_EQ(rgb[2], (colour & 0xFF) ? 1.0f : 0.0f) << i;
  }
}

std::vector<float> Flat(float r, float g, float b) {
  std::vector<float> linear(kFacePixels * 3);
  for (std::size_t p = 0; p < kFacePixels; ++p) {
    linear[p * 3] = r, linear[p * 3 + 1] = g, linear[p * 3 + 2] = b;
  }
  return linear;
}

TEST(BankColours, ExactColoursPassUnchangedInEveryMode) {
  std::vector<uint8_t> expected(kFacePixels);
  std::vector<float> linear(kFacePixels * 3);
  uint32_t state = 12345;
  for (std::size_t p = 0; p < kFacePixels; ++p) {
    state = state * 1103515245u + 12345u;
    expected[p] = static_cast<uint8_t>(state >> 16 & 7);
    BankColourLinear(expected[p], &linear[p * 3]);
  }
  for (const DitherMode mode : kModes) {
    std::vector<uint8_t> indices(kFacePixels, 99);
    MapToBankColours(linear.data(), mode, indices.data());
    EXPECT_EQ(indices, expected) << Name(mode);
  }
}

// Dithered, a flat colour becomes a mix of bank colours whose mean, channel
// by channel, is the colour in linear light (not its sRGB value: sRGB 128
// is 0.216 in linear light, so half white would be wrong).
TEST(BankColours, FlatColourDithersToItsMeanInLinearLight) {
  const uint8_t colours[][3] = {{128, 128, 128}, {40, 40, 40}, {200, 200, 200},
                                {30, 150, 220},  {255, 64, 0}, {1, 1, 1}};
  for (const DitherMode mode : {DitherMode::kDiffusion, DitherMode::kOrdered}) {
    for (const auto& c : colours) {
      const float want[3] = {SrgbToLinear(c[0]), SrgbToLinear(c[1]), SrgbToLinear(c[2])};
      const std::vector<float> linear = Flat(want[0], want[1], want[2]);
      std::vector<uint8_t> indices(kFacePixels);
      MapToBankColours(linear.data(), mode, indices.data());
      double sum[3] = {0, 0, 0};
      for (const uint8_t index : indices) {
        float rgb[3];
        BankColourLinear(index, rgb);
        for (int k = 0; k < 3; ++k) sum[k] += rgb[k];
      }
      // Diffusion keeps the mean up to the error left at the edges; the
      // 8 x 8 pattern to within one of its 64 levels.
      const double tolerance = mode == DitherMode::kDiffusion ? 0.005 : 1.0 / 64;
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(sum[k] / kFacePixels, want[k], tolerance)
            << Name(mode) << " colour " << int(c[0]) << "," << int(c[1]) << "," << int(c[2])
            << " channel " << k;
      }
    }
  }
}

TEST(BankColours, DiffusionSpreadsTheMixEvenly) {
  // Every 8 x 8 block of a flat grey holds its share of white, give or take
  // a few pixels: the error goes to the neighbours, not to one corner.
  const float grey = SrgbToLinear(160);
  const std::vector<float> linear = Flat(grey, grey, grey);
  std::vector<uint8_t> indices(kFacePixels);
  MapToBankColours(linear.data(), DitherMode::kDiffusion, indices.data());
  for (int by = 0; by < kFaceHeight; by += 8) {
    for (int bx = 0; bx < kFaceWidth; bx += 8) {
      int white = 0;
      for (int y = by; y < by + 8; ++y) {
        for (int x = bx; x < bx + 8; ++x) {
          const uint8_t index = indices[y * kFaceWidth + x];
          EXPECT_TRUE(index == 0 || index == 7) << int(index);
          white += index == 7;
        }
      }
      EXPECT_NEAR(white, grey * 64, 4) << bx << "," << by;
    }
  }
}

TEST(BankColours, NoneTakesTheNearestColourInCielab) {
  struct Case {
    uint8_t r, g, b;
    int index;
  };
  const Case cases[] = {
      {250, 10, 10, 2},
      {10, 240, 20, 4},
      {40, 40, 230, 1},
      {240, 240, 90, 6},
      {60, 60, 60, 0},
      {230, 230, 230, 7},
      {230, 30, 220, 3},
      {40, 230, 230, 5},
      // Mid grey (L* 54) is nearer white (L* 100) than black (L* 0).
      {128, 128, 128, 7},
  };
  for (const Case& c : cases) {
    const std::vector<float> linear = Flat(SrgbToLinear(c.r), SrgbToLinear(c.g), SrgbToLinear(c.b));
    std::vector<uint8_t> indices(kFacePixels);
    MapToBankColours(linear.data(), DitherMode::kNone, indices.data());
    EXPECT_EQ(indices[0], c.index) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(indices[kFacePixels - 1], c.index);
  }
}

// Values past either end of 0 to 1, infinities and NaNs, each channel of a
// pixel drawn at random from them: ordered, a channel is set where it is
// above 1 (every threshold is below); the nearest colour of a pixel all
// above 1 is white, of one all below 0 or NaN black.
TEST(BankColours, OutOfRangeValuesMapAsTheNearestEnd) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float high[] = {1.5f, 1e30f, kInf};
  const float low[] = {-0.5f, -1e30f, -kInf, std::numeric_limits<float>::quiet_NaN()};
  std::vector<float> linear(kFacePixels * 3);
  std::vector<uint8_t> expected(kFacePixels);  // the channels above 1, as a bank colour
  uint32_t state = 777;
  const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
  for (std::size_t p = 0; p < kFacePixels; ++p) {
    expected[p] = static_cast<uint8_t>(next() & 7);
    float rgb[3];
    BankColourLinear(expected[p], rgb);
    for (int c = 0; c < 3; ++c) linear[p * 3 + c] = rgb[c] > 0 ? high[next() % 3] : low[next() % 4];
  }
  std::vector<uint8_t> indices(kFacePixels);
  MapToBankColours(linear.data(), DitherMode::kOrdered, indices.data());
  EXPECT_EQ(indices, expected);
  MapToBankColours(linear.data(), DitherMode::kNone, indices.data());
  for (std::size_t p = 0; p < kFacePixels; ++p) {
    if (expected[p] == 0 || expected[p] == 7) {
      EXPECT_EQ(indices[p], expected[p]) << p;
    }
  }
}

TEST(BankColours, LabOfKnownColours) {
  struct Case {
    float rgb[3];
    float lab[3];
  };
  const Case cases[] = {
      {{1, 1, 1}, {100, 0, 0}},
      {{0, 0, 0}, {0, 0, 0}},
      {{1, 0, 0}, {53.24f, 80.09f, 67.20f}},
      {{0, 0, 1}, {32.30f, 79.19f, -107.86f}},
  };
  for (const Case& c : cases) {
    float lab[3];
    LinearToLab(c.rgb, lab);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(lab[k], c.lab[k], 0.05) << k;
  }
}

}  // namespace
