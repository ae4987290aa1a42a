#include "picture/fit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "picture/bank_colours.h"

namespace {

using platform::RgbaImage;

TEST(Fit, GeometryOfEachMode) {
  struct Case {
    int64_t width, height;
    FitMode mode;
    FitGeometry fit;  // source x, y, width, height; face x, y, width, height
    bool one_to_one;
  };
  const Case cases[] = {
      // Already 64 x 80: the same in every mode, copied.
      {64, 80, FitMode::kCover, {0, 0, 64, 80, 0, 0, 64, 80}, true},
      {64, 80, FitMode::kContain, {0, 0, 64, 80, 0, 0, 64, 80}, true},
      {64, 80, FitMode::kStretch, {0, 0, 64, 80, 0, 0, 64, 80}, true},
      // The face's aspect, larger: all of it, scaled.
      {128, 160, FitMode::kCover, {0, 0, 128, 160, 0, 0, 64, 80}, false},
      {128, 160, FitMode::kContain, {0, 0, 128, 160, 0, 0, 64, 80}, false},
      // Wider than the face: cover takes the centre 80 of 200 columns,
      // contain fills 64 x 32 in the middle.
      {200, 100, FitMode::kCover, {60, 0, 80, 100, 0, 0, 64, 80}, false},
      {200, 100, FitMode::kContain, {0, 0, 200, 100, 0, 24, 64, 32}, false},
      {200, 100, FitMode::kStretch, {0, 0, 200, 100, 0, 0, 64, 80}, false},
      // Taller: cover takes the centre 125 of 200 rows (from 37.5),
      // contain fills 40 x 80.
      {100, 200, FitMode::kCover, {0, 37.5, 100, 125, 0, 0, 64, 80}, false},
      {100, 200, FitMode::kContain, {0, 0, 100, 200, 12, 0, 40, 80}, false},
      // 64 wide and taller: cover shows the centre rows one for one.
      {64, 200, FitMode::kCover, {0, 60, 64, 80, 0, 0, 64, 80}, true},
      {64, 81, FitMode::kCover, {0, 0.5, 64, 80, 0, 0, 64, 80}, false},
      // Small pictures are enlarged.
      {32, 40, FitMode::kCover, {0, 0, 32, 40, 0, 0, 64, 80}, false},
      // A square is wider than the face: the centre 0.8 of its width.
      {1, 1, FitMode::kCover, {0.1, 0, 0.8, 1, 0, 0, 64, 80}, false},
      {1, 1, FitMode::kContain, {0, 0, 1, 1, 0, 8, 64, 64}, false},
      // Extreme aspects: at least one face pixel in contain.
      {1, 1000, FitMode::kContain, {0, 0, 1, 1000, 31, 0, 1, 80}, false},
      {16384, 1, FitMode::kContain, {0, 0, 16384, 1, 0, 39, 64, 1}, false},
      {16384, 1, FitMode::kCover, {8191.6, 0, 0.8, 1, 0, 0, 64, 80}, false},
  };
  for (const Case& c : cases) {
    const FitGeometry fit = ComputeFit(c.width, c.height, c.mode);
    const std::string name = std::to_string(c.width) + " x " + std::to_string(c.height) + " mode " +
                             std::to_string(static_cast<int>(c.mode));
    EXPECT_DOUBLE_EQ(fit.source_x, c.fit.source_x) << name;
    EXPECT_DOUBLE_EQ(fit.source_y, c.fit.source_y) << name;
    EXPECT_DOUBLE_EQ(fit.source_width, c.fit.source_width) << name;
    EXPECT_DOUBLE_EQ(fit.source_height, c.fit.source_height) << name;
    EXPECT_EQ(fit.face_x, c.fit.face_x) << name;
    EXPECT_EQ(fit.face_y, c.fit.face_y) << name;
    EXPECT_EQ(fit.face_width, c.fit.face_width) << name;
    EXPECT_EQ(fit.face_height, c.fit.face_height) << name;
    EXPECT_EQ(IsOneToOne(fit), c.one_to_one) << name;
  }
}

RgbaImage Picture(int width, int height, const std::function<uint32_t(int x, int y)>& rgba) {
  RgbaImage image{width, height, {}};
  image.rgba.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t v = rgba(x, y);
      image.rgba.insert(image.rgba.end(),
                        {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
  }
  return image;
}

struct Fitted {
  std::vector<float> linear = std::vector<float>(kFacePixels * 3);
  std::vector<uint8_t> srgb = std::vector<uint8_t>(kFacePixels * 3);

  /// Pixel (x, y) in sRGB as 0xRRGGBB.
  uint32_t At(int x, int y) const {
    const uint8_t* p = &srgb[(static_cast<std::size_t>(y) * kFaceWidth + x) * 3];
    return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  }
};

Fitted Fit(const RgbaImage& image, FitMode mode, int background,
           std::optional<CropRect> region = std::nullopt) {
  Fitted out;
  messages::Message reason;
  const CropRect whole{0, 0, image.width, image.height};
  EXPECT_TRUE(
      FitToFace(image, region.value_or(whole), mode, background, out.linear.data(), &reason))
      << messages::Text(reason);
  FittedSrgb(out.linear.data(), out.srgb.data());
  return out;
}

TEST(Fit, AFacePictureIsCopiedNotResampled) {
  // Every pixel differs from its neighbours: any filter would change some.
  uint32_t state = 7;
  const RgbaImage image = Picture(64, 80, [&](int, int) {
    state = state * 1103515245u + 12345u;
    return (state & 0xFFFFFF00u) | 0xFF;
  });
  for (const FitMode mode : {FitMode::kCover, FitMode::kContain, FitMode::kStretch}) {
    const Fitted f = Fit(image, mode, 7);
    for (std::size_t p = 0; p < kFacePixels; ++p) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(f.srgb[p * 3 + c], image.rgba[p * 4 + c]) << p;
        ASSERT_EQ(f.linear[p * 3 + c], SrgbToLinear(image.rgba[p * 4 + c])) << p;
      }
    }
  }
}

TEST(Fit, CoverContainAndStretchPlaceThePicture) {
  // 200 x 100: blue left quarter, green middle half, red right quarter.
  const RgbaImage image = Picture(200, 100, [](int x, int) {
    return x < 50 ? 0x0000FFFFu : x < 150 ? 0x00FF00FFu : 0xFF0000FFu;
  });
  // Cover shows columns 60 to 140 only: all green.
  const Fitted cover = Fit(image, FitMode::kCover, 7);
  for (int y = 0; y < kFaceHeight; ++y) {
    for (int x = 0; x < kFaceWidth; ++x) ASSERT_EQ(cover.At(x, y), 0x00FF00u) << x << "," << y;
  }
  // Contain: rows 24 to 55 show all three bands, the rest is background
  // (black here), exactly.
  const Fitted contain = Fit(image, FitMode::kContain, 0);
  for (int y = 0; y < kFaceHeight; ++y) {
    if (y >= 24 && y < 56) {
      EXPECT_EQ(contain.At(4, y), 0x0000FFu) << y;
      EXPECT_EQ(contain.At(32, y), 0x00FF00u) << y;
      EXPECT_EQ(contain.At(60, y), 0xFF0000u) << y;
    } else {
      for (int x = 0; x < kFaceWidth; ++x) ASSERT_EQ(contain.At(x, y), 0u) << x << "," << y;
    }
  }
  // Stretch: the bands at a quarter and three quarters of the width.
  const Fitted stretch = Fit(image, FitMode::kStretch, 0);
  for (int y = 0; y < kFaceHeight; ++y) {
    EXPECT_EQ(stretch.At(10, y), 0x0000FFu) << y;
    EXPECT_EQ(stretch.At(32, y), 0x00FF00u) << y;
    EXPECT_EQ(stretch.At(54, y), 0xFF0000u) << y;
  }
}

TEST(Fit, ScalesInLinearLight) {
  // Fine black and white stripes, shrunk: their mean in linear light is 0.5
  // (sRGB 188), not sRGB 128 as an average of sRGB values would give. The
  // large picture takes the resampler's 8-bit path, the small one its
  // float path.
  for (const int width : {256, 2048}) {
    const RgbaImage image = Picture(width, width * 5 / 4, [](int x, int y) {
      return (x + y / 3) % 2 ? 0xFFFFFFFFu : 0x000000FFu;
    });
    const Fitted f = Fit(image, FitMode::kCover, 0);
    for (int y = 2; y < kFaceHeight - 2; y += 7) {
      for (int x = 2; x < kFaceWidth - 2; x += 5) {
        const std::size_t p = (static_cast<std::size_t>(y) * kFaceWidth + x) * 3;
        EXPECT_NEAR(f.linear[p], 0.5, 0.02) << width << " at " << x << "," << y;
        EXPECT_NEAR(f.srgb[p], 188, 3) << width << " at " << x << "," << y;
      }
    }
  }
}

TEST(Fit, ScalesTransparencyWithoutItsColour) {
  // Transparent pixels carry a colour (green) that must not bleed into the
  // opaque ones (red) beside them, nor into the background (white), on
  // either path of the resampler.
  for (const int width : {300, 2400}) {
    const RgbaImage image =
        Picture(width, width * 2, [](int x, int) { return x % 2 ? 0x00FF0000u : 0xFF0000FFu; });
    const Fitted f = Fit(image, FitMode::kCover, 7);
    for (int y = 2; y < kFaceHeight - 2; y += 7) {
      for (int x = 2; x < kFaceWidth - 2; x += 5) {
        const std::size_t p = (static_cast<std::size_t>(y) * kFaceWidth + x) * 3;
        // Half red over white: red 1, green and blue 0.5.
        EXPECT_NEAR(f.linear[p], 1.0, 0.02) << width;
        EXPECT_NEAR(f.linear[p + 1], 0.5, 0.02) << width;
        EXPECT_NEAR(f.linear[p + 2], 0.5, 0.02) << width;
      }
    }
  }
}

TEST(Fit, TransparentPixelsLieOverTheBackground) {
  for (int background = 0; background < 8; ++background) {
    float back[3];
    BankColourLinear(background, back);
    // Fully transparent, whatever colour the pixels carry, resampled or not.
    for (const int size : {64, 100}) {
      const RgbaImage clear = Picture(size, size * 5 / 4, [](int, int) { return 0x12345600u; });
      const Fitted f = Fit(clear, FitMode::kCover, background);
      for (std::size_t p = 0; p < kFacePixels * 3; ++p) {
        ASSERT_EQ(f.linear[p], back[p % 3]) << background << " " << size;
      }
    }
  }
  // Half transparent red over black: half the red in linear light; over
  // white: full red, half green and blue.
  const RgbaImage half = Picture(64, 80, [](int, int) { return 0xFF000080u; });
  const float alpha = 128 / 255.0f;
  const Fitted over_black = Fit(half, FitMode::kCover, 0);
  const Fitted over_white = Fit(half, FitMode::kCover, 7);
  for (std::size_t p = 0; p < kFacePixels; ++p) {
    ASSERT_FLOAT_EQ(over_black.linear[p * 3], alpha);
    ASSERT_EQ(over_black.linear[p * 3 + 1], 0.0f);
    ASSERT_FLOAT_EQ(over_white.linear[p * 3], 1.0f);
    ASSERT_FLOAT_EQ(over_white.linear[p * 3 + 1], 1 - alpha);
    ASSERT_FLOAT_EQ(over_white.linear[p * 3 + 2], 1 - alpha);
  }
  EXPECT_EQ(over_black.At(0, 0), static_cast<uint32_t>(LinearToSrgb(alpha)) << 16);
}

TEST(Fit, FitsTheRegionOnly) {
  // A 64 x 80 region of a larger picture, copied one for one; the picture
  // around it (white) never shows.
  const RgbaImage image = Picture(100, 120, [](int x, int y) {
    const bool inside = x >= 10 && x < 74 && y >= 20 && y < 100;
    return inside ? static_cast<uint32_t>((x - 10) * 4) << 24 | static_cast<uint32_t>(y - 20) << 8 |
                        0xFF
                  : 0xFFFFFFFFu;
  });
  const Fitted f = Fit(image, FitMode::kContain, 7, CropRect{10, 20, 64, 80});
  for (int y = 0; y < kFaceHeight; ++y) {
    for (int x = 0; x < kFaceWidth; ++x) {
      ASSERT_EQ(f.At(x, y), static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y))
          << x << "," << y;
    }
  }
  // Resampled, a region of one colour stays that colour up to its edges:
  // the filter reads no pixel outside it.
  const RgbaImage two =
      Picture(300, 200, [](int x, int) { return x < 100 ? 0xFF0000FFu : 0x0000FFFFu; });
  const Fitted left = Fit(two, FitMode::kStretch, 7, CropRect{0, 0, 100, 200});
  for (int y = 0; y < kFaceHeight; ++y) {
    for (int x = 0; x < kFaceWidth; ++x) ASSERT_EQ(left.At(x, y), 0xFF0000u) << x << "," << y;
  }
}

}  // namespace
