// The perceptual error and the rearranging search, on pictures whose
// answer is known without them.
#include "perceptual_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "rearrange.h"

namespace {

using perceptual::kHeight;
using perceptual::kPixels;
using perceptual::kWidth;
using perceptual::PerceptualError;
using Rgb = std::vector<uint8_t>;

Rgb Flat(uint8_t r, uint8_t g, uint8_t b) {
  Rgb rgb(kPixels * 3);
  for (std::size_t p = 0; p < kPixels; ++p) {
    rgb[p * 3] = r;
    rgb[p * 3 + 1] = g;
    rgb[p * 3 + 2] = b;
  }
  return rgb;
}

// Set before main by a call into another source file; this does not depend on initialisation
// order, as that function reads only compile-time constants.
const double kView = perceptual::ViewingSamplesPerDegree();

TEST(PerceptualError, ViewingConditionIsTheFaceFourTimesLargerFromHalfAMetre) {
  EXPECT_NEAR(8.246, kView, 0.001);
}

TEST(PerceptualError, APictureAgainstItselfHasNone) {
  Rgb varied(kPixels * 3);
  for (std::size_t i = 0; i < varied.size(); ++i)
    varied[i] = static_cast<uint8_t>(i * 37 + i / 191);
  // Exact equality is fair here: both sides go through identical arithmetic, so each pixel's
  // difference is exactly 0.
  EXPECT_EQ(0.0, PerceptualError(varied.data(), varied.data(), kView));
}

TEST(PerceptualError, FlatFieldsDifferByTheirPlainCielabDistance) {
  // The filters keep a flat field as it is.
  struct Case {
    std::array<uint8_t, 3> a, b;
  };
  const Case cases[] = {
      {{128, 128, 128}, {100, 100, 100}},
      {{255, 0, 0}, {0, 0, 255}},
      {{0, 0, 0}, {255, 255, 255}},
      {{200, 150, 90}, {190, 160, 80}},
  };
  // The expected colour goes straight from linear RGB through XYZ to CIELAB, without opponent
  // channels or blurring. Agreement therefore also checks the matrix inverse and the normalising
  // of taps and weights.
  const auto lab = [](const std::array<uint8_t, 3>& c) {
    return perceptual::LabOfLinear({perceptual::SrgbToLinear(c[0]), perceptual::SrgbToLinear(c[1]),
                                    perceptual::SrgbToLinear(c[2])});
  };
  for (const Case& c : cases) {
    const Rgb a = Flat(c.a[0], c.a[1], c.a[2]);
    const Rgb b = Flat(c.b[0], c.b[1], c.b[2]);
    const double expected = perceptual::DeltaE(lab(c.a), lab(c.b));
    // The tolerance is relative for distances above 1 and stays at 1e-9 below that, so small
    // distances are not held to less than rounding error.
    EXPECT_NEAR(expected, PerceptualError(a.data(), b.data(), kView),
                1e-9 * std::max(1.0, expected))
        << int{c.a[0]} << "," << int{c.a[1]} << "," << int{c.a[2]};
  }
  // White is L* 100 and black 0, exactly.
  const Rgb black = Flat(0, 0, 0), white = Flat(255, 255, 255);
  EXPECT_NEAR(100.0, PerceptualError(black.data(), white.data(), kView), 1e-9);
}

Rgb Checkerboard() {
  Rgb checker(kPixels * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Pixels with an odd x + y are white, so exactly half of the picture is white and the top
      // left pixel is black.
      for (int c = 0; c < 3; ++c) checker[(y * kWidth + x) * 3 + c] = (x + y) % 2 ? 255 : 0;
    }
  }
  return checker;
}

TEST(PerceptualError, APatternComesCloserToItsGreyFromFurtherAway) {
  const Rgb checker = Checkerboard();
  const Rgb grey = Flat(188, 188, 188);  // linear 0.5, the checkerboard's mean light
  // Fewer samples a degree mean larger pixels to the eye, that is, a closer viewer. The narrowest
  // luminance spread is about 0.06 pixels here, 0.23 at kView and 1.87 at kView * 8, where
  // neighbouring squares blend.
  const double near = PerceptualError(checker.data(), grey.data(), kView / 4);
  const double middle = PerceptualError(checker.data(), grey.data(), kView);
  const double far = PerceptualError(checker.data(), grey.data(), kView * 8);
  EXPECT_GT(near, middle);
  EXPECT_GT(middle, far);
  // The limit is not 0: clamped edges upset the even mix of black and white, and 188 is linear
  // 0.503 rather than exactly 0.5.
  EXPECT_LT(far, 5.0);
}

TEST(Rearranger, LowersTheErrorItReportsAndKeepsEveryColoursCount) {
  // A face of black and white halves against the grey of their mean light.
  Rgb halves(kPixels * 3);
  // The left 32 columns are black and the right 32 white, far too coarse for the filters to blend,
  // which leaves the search room to improve.
  for (std::size_t p = 0; p < kPixels; ++p) {
    for (int c = 0; c < 3; ++c) halves[p * 3 + c] = p % kWidth < kWidth / 2 ? 0 : 255;
  }
  // Counts bytes, not pixels: 2,560 white pixels make 7,680.
  const auto whites = [](const Rgb& rgb) {
    return std::count_if(rgb.begin(), rgb.end(), [](uint8_t v) { return v == 255; });
  };
  const Rgb grey = Flat(188, 188, 188);
  const double before = PerceptualError(grey.data(), halves.data(), kView);
  Rgb moved = halves;
  // Run changes moved in place, so halves is kept aside for the comparison of counts below.
  const perceptual::Rearranged result = perceptual::Rearranger(grey, kView).Run(&moved, 1);
  EXPECT_GT(result.swaps, 0);
  EXPECT_LT(result.error, before);
  // The reported error must agree with a full recomputation on the final picture, which would
  // expose drift in a running total.
  EXPECT_NEAR(PerceptualError(grey.data(), moved.data(), kView), result.error, 1e-9);
  EXPECT_EQ(whites(halves), whites(moved));
}

}  // namespace
