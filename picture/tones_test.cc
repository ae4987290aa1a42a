// The tones on flat, graded and random faces, and grey pictures made in
// black and white.
#include "picture/tones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "picture/bank_colours.h"
#include "picture/face_picture.h"
#include "picture/fit.h"

namespace {

using Face = std::vector<float>;  // kFacePixels * 3, linear

constexpr DitherMode kModes[] = {DitherMode::kSearch, DitherMode::kDiffusion, DitherMode::kOrdered,
                                 DitherMode::kNone};

/// A face of each pixel's sRGB colour as colour(x, y) gives it.
template <typename Colour>
Face Draw(Colour colour) {
  Face face(kFacePixels * 3);
  for (int y = 0; y < kFaceHeight; ++y) {
    for (int x = 0; x < kFaceWidth; ++x) {
      const std::array<uint8_t, 3> rgb = colour(x, y);
      for (int c = 0; c < 3; ++c) {
        face[(static_cast<std::size_t>(y) * kFaceWidth + x) * 3 + c] = SrgbToLinear(rgb[c]);
      }
    }
  }
  return face;
}

Face Flat(uint8_t level) {
  return Draw([level](int, int) { return std::array<uint8_t, 3>{level, level, level}; });
}

/// Grey from `from` at the left to `to` at the right.
Face GreyRamp(int from, int to) {
  return Draw([from, to](int x, int) {
    const auto v = static_cast<uint8_t>(from + (to - from) * x / (kFaceWidth - 1));
    return std::array<uint8_t, 3>{v, v, v};
  });
}

/// Every value random in 0 to 1, some exactly 0 or 1 (seeded).
Face RandomFace(uint32_t seed) {
  Face face(kFacePixels * 3);
  for (float& v : face) {
    seed = seed * 1664525u + 1013904223u;
    const uint32_t r = seed >> 8;
    v = r % 17 == 0 ? 0.0f : r % 19 == 0 ? 1.0f : static_cast<float>(r) / (1u << 24);
  }
  return face;
}

/// Every channel a random 8-bit value, as pictures are, but none within 3
/// levels of mid-grey (seeded).
Face RandomLevelsAwayFromMidGrey(uint32_t seed) {
  return Draw([&seed](int, int) {
    std::array<uint8_t, 3> rgb;
    for (uint8_t& v : rgb) {
      v = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
      if (v > 124 && v < 132) v = static_cast<uint8_t>(v - 8);
    }
    return rgb;
  });
}

float Encoded(float linear) { return LinearToSrgb(linear); }

TEST(Tones, TheDefaultsAndTonesThatChangeNothingLeaveEveryBit) {
  const Face random = RandomFace(3);
  const Face ramp = GreyRamp(0, 255);
  struct Case {
    const char* name;
    Tones tones;
    const Face& face;
  };
  const Case cases[] = {
      {"defaults", Tones{}, random},
      // Levels of a face that already spans black to white stretch nothing.
      {"levels of a full range", Tones{.levels = true}, ramp},
      // A flat face has no range to stretch.
      {"levels of a flat face", Tones{.levels = true}, Flat(90)},
  };
  for (const Case& c : cases) {
    Face face = c.face;
    ApplyTones(c.tones, face.data());
    EXPECT_EQ(std::memcmp(face.data(), c.face.data(), face.size() * sizeof(float)), 0) << c.name;
  }
}

TEST(Tones, EachToneMovesAGreyTheWayItSays) {
  struct Case {
    const char* name;
    Tones tones;
    uint8_t grey;
    int direction;  // +1 lighter, -1 darker, 0 the same
  };
  const Case cases[] = {
      {"brightness up", {.brightness = 0.3}, 100, +1},
      {"brightness down", {.brightness = -0.3}, 100, -1},
      {"contrast up, dark", {.contrast = 0.5}, 80, -1},
      {"contrast up, light", {.contrast = 0.5}, 180, +1},
      {"contrast down, dark", {.contrast = -0.5}, 80, +1},
      {"contrast down, light", {.contrast = -0.5}, 180, -1},
      {"gamma up", {.gamma = 2}, 100, +1},
      {"gamma down", {.gamma = 0.5}, 100, -1},
      {"gamma keeps black", {.gamma = 3}, 0, 0},
      {"gamma keeps white", {.gamma = 0.3}, 255, 0},
      {"saturation keeps a grey", {.saturation = 2}, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Face face = Flat(c.grey);
    ApplyTones(c.tones, face.data());
    const float out = Encoded(face[0]);
    if (c.direction == 0) {
      EXPECT_NEAR(out, c.grey, 0.5);
    } else {
      EXPECT_GE((out - c.grey) * c.direction, 5) << out;
    }
    // A flat face stays flat, and a grey grey.
    for (const float v : face) ASSERT_EQ(v, face[0]);
    // The curve keeps the order of the greys.
    Face ramp = GreyRamp(0, 255);
    ApplyTones(c.tones, ramp.data());
    for (int x = 1; x < kFaceWidth; ++x) ASSERT_LE(ramp[(x - 1) * 3], ramp[x * 3]) << x;
  }
}

TEST(Tones, TheExtremes) {
  // (Contrast 1 is a ramp across the curve's one segment that holds
  // mid-grey: the face keeps clear of it.)
  const Face random = RandomLevelsAwayFromMidGrey(11);
  const float mid_grey = static_cast<float>(std::pow((0.5 + 0.055) / 1.055, 2.4));
  struct Case {
    const char* name;
    Tones tones;
    std::vector<float> values;  // every value is one of these
  };
  const Case cases[] = {
      {"brightness -1", {.brightness = -1}, {0.0f}},
      {"brightness 1", {.brightness = 1}, {1.0f}},
      {"contrast -1: flat mid-grey", {.contrast = -1}, {mid_grey}},
      {"contrast 1: black and white", {.contrast = 1}, {0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    Face face = random;
    ApplyTones(c.tones, face.data());
    for (const float v : face) {
      bool found = false;
      for (const float want : c.values) found = found || std::fabs(v - want) < 1e-6f;
      ASSERT_TRUE(found) << c.name << ": " << v;
    }
  }
}

TEST(Tones, SaturationScalesTheColourAboutItsLuminance) {
  const Face random = RandomFace(5);
  const auto luminance = [](const float* rgb) { return Luminance(rgb[0], rgb[1], rgb[2]); };
  for (const double saturation : {0.0, 0.4, 1.7, 2.0}) {
    SCOPED_TRACE(saturation);
    Face face = random;
    ApplyTones(Tones{.saturation = saturation}, face.data());
    for (std::size_t p = 0; p < kFacePixels; ++p) {
      const float* in = &random[p * 3];
      const float* out = &face[p * 3];
      const float y = luminance(in);
      ASSERT_NEAR(luminance(out), y, 2e-6f) << p;
      // Each channel's distance from the grey, times one factor: at most
      // the saturation, below 1 exactly it, above 1 at least 1.
      float factor = -1;
      for (int c = 0; c < 3; ++c) {
        if (std::fabs(in[c] - y) < 1e-3f) continue;
        const float f = (out[c] - y) / (in[c] - y);
        if (factor < 0) factor = f;
        ASSERT_NEAR(f, factor, 1e-3f) << p;
      }
      if (factor < 0) continue;
      ASSERT_LE(factor, saturation + 1e-4);
      ASSERT_GE(factor, saturation < 1 ? saturation - 1e-4 : 1 - 1e-4);
    }
    if (saturation == 0.0) {
      // Grey bit for bit.
      for (std::size_t p = 0; p < kFacePixels; ++p) {
        ASSERT_EQ(face[p * 3], face[p * 3 + 1]);
        ASSERT_EQ(face[p * 3], face[p * 3 + 2]);
      }
      EXPECT_TRUE(IsGreyFace(face.data()));
    }
  }
}

TEST(Tones, LevelsStretchADullPictureToBlackAndWhite) {
  // A ramp from 60 to 190, a few specks of black and white aside: levels
  // leave the specks out and stretch the ramp to 0 to 255.
  Face face = GreyRamp(60, 190);
  for (std::size_t p = 0; p < 20; ++p) {
    face[p * 3 * 97] = face[p * 3 * 97 + 1] = face[p * 3 * 97 + 2] = p % 2 ? 1.0f : 0.0f;
  }
  ApplyTones(Tones{.levels = true}, face.data());
  const std::size_t row = 40 * kFaceWidth * 3;
  EXPECT_LE(Encoded(face[row]), 2);
  EXPECT_GE(Encoded(face[row + (kFaceWidth - 1) * 3]), 253);
  EXPECT_NEAR(Encoded(face[row + 32 * 3]), 255 * (60 + 130 * 32 / 63 - 60) / 130.0, 3);
  // The same stretch for the three channels: a colour's balance is kept.
  Face dull = Draw([](int x, int) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(80 + x), static_cast<uint8_t>(100 + x),
                                  static_cast<uint8_t>(120 + x)};
  });
  ApplyTones(Tones{.levels = true}, dull.data());
  int kept = 0;
  for (int x = 0; x < kFaceWidth; ++x) {
    const float r = Encoded(dull[x * 3]), g = Encoded(dull[x * 3 + 1]),
                b = Encoded(dull[x * 3 + 2]);
    if (r == 0 || b == 255) continue;  // stretched past an end
    ++kept;
    EXPECT_GT(g - r, 60) << x;  // 20 levels stretched about fourfold
    EXPECT_NEAR(g - r, b - g, 2) << x;
  }
  EXPECT_GT(kept, 10);
}

TEST(Tones, ValuesStayWithinZeroToOne) {
  // Tones drawn at random, past their ranges and NaN among them.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double choices[] = {-3, -1, -0.6, -0.1, 0, 0.2, 0.5, 1, 1.8, 2, 5, 9, nan};
  uint32_t state = 99;
  const auto pick = [&] {
    state = state * 1103515245u + 12345u;
    return choices[(state >> 16) % std::size(choices)];
  };
  for (int i = 0; i < 60; ++i) {
    const Tones tones{.brightness = pick(),
                      .contrast = pick(),
                      .saturation = pick(),
                      .gamma = pick(),
                      .levels = i % 2 == 1};
    Face face = RandomFace(static_cast<uint32_t>(i));
    ApplyTones(tones, face.data());
    for (const float v : face) ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << i << ": " << v;
  }
}

TEST(Tones, AFaceIsGreyWithinTwoLevels) {
  const auto with_pixel = [](uint8_t r, uint8_t g, uint8_t b) {
    Face face = GreyRamp(0, 255);
    face[777 * 3] = SrgbToLinear(r), face[777 * 3 + 1] = SrgbToLinear(g);
    face[777 * 3 + 2] = SrgbToLinear(b);
    return face;
  };
  struct Case {
    const char* name;
    Face face;
    bool grey;
  };
  const Case cases[] = {
      {"flat", Flat(77), true},
      {"ramp", GreyRamp(0, 255), true},
      {"a pixel two levels off", with_pixel(130, 128, 130), true},
      {"a pixel three levels off", with_pixel(128, 128, 131), false},
      {"a dark pixel of colour", with_pixel(0, 0, 9), false},
      {"random", RandomFace(1), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsGreyFace(c.face.data()), c.grey) << c.name;
}

bool OnlyBlackAndWhite(const uint8_t* indices) {
  for (std::size_t p = 0; p < kFacePixels; ++p) {
    if (indices[p] != 0 && indices[p] != 7) return false;
  }
  return true;
}

RgbaImage Picture(int width, int height, std::array<uint8_t, 3> (*colour)(int x, int y)) {
  RgbaImage image{width, height,
                  std::vector<uint8_t>(static_cast<std::size_t>(width) * height * 4, 255)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::array<uint8_t, 3> rgb = colour(x, y);
      std::memcpy(&image.rgba[(static_cast<std::size_t>(y) * width + x) * 4], rgb.data(), 3);
    }
  }
  return image;
}

/// A grey gradient from 25 at the top to 230 at the bottom.
std::array<uint8_t, 3> GreyGradient(int, int y) {
  const auto v = static_cast<uint8_t>(25 + y * 205 / 249);
  return {v, v, v};
}

/// Smooth colours all over.
std::array<uint8_t, 3> Colours(int x, int y) {
  return {static_cast<uint8_t>(x + 30), static_cast<uint8_t>(y), static_cast<uint8_t>(200 - y / 2)};
}

TEST(Tones, AGreyPictureIsMadeInBlackAndWhiteInEveryMode) {
  struct Case {
    const char* name;
    RgbaImage image;
    Tones tones;
  };
  const Case cases[] = {
      {"grey gradient", Picture(200, 250, GreyGradient), Tones{}},
      {"colours at saturation 0", Picture(200, 250, Colours), Tones{.saturation = 0}},
      {"colours at saturation 0 and more contrast", Picture(200, 250, Colours),
       Tones{.contrast = 0.4, .saturation = 0}},
  };
  for (const Case& c : cases) {
    for (const DitherMode mode : kModes) {
      SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(static_cast<int>(mode)));
      FaceSettings settings;
      settings.dither = mode;
      settings.tones = c.tones;
      settings.fitted = true;
      FacePicture face;
      messages::Message reason;
      ASSERT_TRUE(MakeFace(c.image, settings, &face, &reason)) << messages::Text(reason);
      EXPECT_TRUE(OnlyBlackAndWhite(face.indices.data()));
      // Both, in the gradient's proportions: the face is not one colour.
      int white = 0;
      for (const uint8_t index : face.indices) white += index == 7;
      EXPECT_GT(white, static_cast<int>(kFacePixels) / 20);
      EXPECT_LT(white, static_cast<int>(kFacePixels) * 19 / 20);
      // The fitted picture shows the tones: grey.
      for (std::size_t p = 0; p < kFacePixels; ++p) {
        ASSERT_EQ(face.fitted[p * 3], face.fitted[p * 3 + 1]);
        ASSERT_EQ(face.fitted[p * 3], face.fitted[p * 3 + 2]);
      }
    }
  }
}

TEST(Tones, BlackAndWhiteKeepsTheGreysLight) {
  // Any face, mapped in black and white: black and white alone, white in
  // the share of the face's light (diffusion and pattern keep the mean).
  const Face random = RandomFace(8);
  double light = 0;
  for (std::size_t p = 0; p < kFacePixels; ++p) {
    light += Luminance(random[p * 3], random[p * 3 + 1], random[p * 3 + 2]);
  }
  light /= kFacePixels;
  for (const DitherMode mode : kModes) {
    std::vector<uint8_t> indices(kFacePixels);
    MapToBankColours(random.data(), mode, indices.data(), {}, Palette::kBlackAndWhite);
    EXPECT_TRUE(OnlyBlackAndWhite(indices.data())) << static_cast<int>(mode);
    int white = 0;
    for (const uint8_t index : indices) white += index == 7;
    if (mode == DitherMode::kDiffusion || mode == DitherMode::kOrdered) {
      EXPECT_NEAR(static_cast<double>(white) / kFacePixels, light, 1.0 / 64)
          << static_cast<int>(mode);
    }
  }
}

TEST(Tones, AColourPictureWithTheDefaultTonesIsMappedInFullColour) {
  const RgbaImage image = Picture(200, 250, Colours);
  for (const DitherMode mode : kModes) {
    FaceSettings settings;
    settings.dither = mode;
    FacePicture face;
    messages::Message reason;
    ASSERT_TRUE(MakeFace(image, settings, &face, &reason)) << messages::Text(reason);
    // The face of the fitted picture as it is, in all eight colours.
    FaceFit fit(settings, 1);
    float linear[kFacePixels * 3];
    ASSERT_TRUE(FeedRows(image, &fit, &reason) && fit.Finish(linear, &reason))
        << messages::Text(reason);
    std::vector<uint8_t> indices(kFacePixels);
    MapToBankColours(linear, mode, indices.data());
    EXPECT_TRUE(std::equal(indices.begin(), indices.end(), face.indices.begin()))
        << static_cast<int>(mode);
    EXPECT_FALSE(OnlyBlackAndWhite(indices.data())) << static_cast<int>(mode);
  }
}

}  // namespace

namespace {

/// A face whose skin (the box below the eyes given, or the middle where
/// none are) is `skin` and whose other pixels span `dark` to `light`, as
/// encoded levels.
Face FaceOfTones(uint8_t skin, uint8_t dark, uint8_t light) {
  return Draw([=](int x, int y) {
    const bool in_skin = y >= 30 && y < 56 && x >= 22 && x < 42;
    const auto v = static_cast<uint8_t>(in_skin ? skin : (x + y) % 2 == 0 ? dark : light);
    return std::array<uint8_t, 3>{v, v, v};
  });
}

// The face tones on a table of faces: a dark skin is lightened and a light
// one darkened, towards the skin tone (v^(1 / gamma) = 0.7 for the skin's
// median v, within 0.8 to 1.8); a narrow face gets contrast (half of what
// its spread lacks of 0.8, at most 0.25), a wide one none; tones that are
// given stay; each chosen value is a whole number of steps of 0.05.
// The unsharp mask on an edge between two greys, the columns either side
// of it: the dark side darker and the light side lighter where the blur
// reaches (three pixels), more so for more sharpening, flat beyond it, and
// grey and within 0 to 1 throughout.
TEST(Tones, SharpeningDeepensAnEdgeAndLeavesFlatAreas) {
  const auto edge = [](uint8_t dark, uint8_t light) {
    return Draw([=](int x, int) {
      const uint8_t v = x < kFaceWidth / 2 ? dark : light;
      return std::array<uint8_t, 3>{v, v, v};
    });
  };
  const auto at = [](const Face& face, int x, int y, int c = 0) {
    return face[(static_cast<std::size_t>(y) * kFaceWidth + x) * 3 + c];
  };
  const Face plain = edge(150, 200);
  Face soft = plain, strong = plain;
  ApplyTones(Tones{.sharpen = 0.5}, soft.data());
  ApplyTones(Tones{.sharpen = 2}, strong.data());
  constexpr int kLeft = kFaceWidth / 2 - 1, kRight = kFaceWidth / 2;
  for (int y : {0, kFaceHeight / 2, kFaceHeight - 1}) {
    EXPECT_LT(at(soft, kLeft, y), at(plain, kLeft, y));
    EXPECT_LT(at(strong, kLeft, y), at(soft, kLeft, y));
    EXPECT_GT(at(soft, kRight, y), at(plain, kRight, y));
    EXPECT_GT(at(strong, kRight, y), at(soft, kRight, y));
    EXPECT_LT(at(soft, kLeft - 2, y), at(plain, kLeft - 2, y));  // within the blur's reach
    for (int x : {0, kLeft - 3, kRight + 3, kFaceWidth - 1}) {
      EXPECT_NEAR(at(strong, x, y), at(plain, x, y), 1e-6) << x;
    }
  }
  for (std::size_t p = 0; p < kFacePixels; ++p) {
    EXPECT_EQ(strong[p * 3], strong[p * 3 + 1]);
    EXPECT_EQ(strong[p * 3], strong[p * 3 + 2]);
  }
  // Black against white overshoots both ends: held at 0 and 1.
  Face stark = edge(0, 255);
  ApplyTones(Tones{.sharpen = 2}, stark.data());
  EXPECT_EQ(at(stark, kLeft, 0), 0.0f);
  EXPECT_EQ(at(stark, kRight, 0), 1.0f);
  EXPECT_TRUE(std::all_of(stark.begin(), stark.end(), [](float v) { return v >= 0 && v <= 1; }));
}

TEST(Tones, FaceTonesLightAFaceToRead) {
  const struct {
    const char* what;
    Face face;
    Tones given;
    FaceEyes eyes;
    double gamma, contrast;  // expected
    double sharpen = kFaceSharpen;
    GivenTones kept = {};
  } cases[] = {
      {"a dark skin, the face's tones wide", FaceOfTones(70, 0, 255), {}, {}, 1.8, 0},
      {"a mid skin", FaceOfTones(150, 0, 255), {}, {}, 1.5, 0},
      {"a light skin", FaceOfTones(215, 0, 255), {}, {}, 0.8, 0},
      {"the skin at the tone already", FaceOfTones(179, 0, 255), {}, {}, 1, 0},
      {"a flat face (all one grey)", Flat(179), {}, {}, 1, 0.4},
      {"a narrow face", FaceOfTones(179, 100, 200), {}, {}, 1, 0.2},
      {"a black face: no midtone", Flat(0), {}, {}, 1, 0.25},
      {"the gamma given stays", FaceOfTones(70, 0, 255), Tones{0, 0, 1, 1.2, false}, {}, 1.2, 0},
      {"the contrast given stays",
       FaceOfTones(179, 100, 200),
       Tones{0, -0.3, 1, 1, false},
       {},
       1,
       -0.3},
      {"the sharpening given stays",
       FaceOfTones(179, 0, 255),
       Tones{.sharpen = 0.5},
       {},
       1,
       0,
       0.5},
      {"tones named stay, at their defaults too",
       FaceOfTones(70, 100, 200),
       {},
       {},
       1,
       0,
       0,
       GivenTones{.gamma = true, .contrast = true, .sharpen = true}},
      // Eyes given low in the face: the skin below them, the light rows.
      {"the skin below the eyes given",
       Draw([](int, int y) {
         const uint8_t v = y >= 60 ? 215 : 70;
         return std::array<uint8_t, 3>{v, v, v};
       }),
       {},
       FaceEyes{32, 58, 14},
       0.8,
       0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Tones chosen = ChooseFaceTones(c.face.data(), c.given, c.eyes, c.kept);
    EXPECT_DOUBLE_EQ(c.gamma, chosen.gamma);
    EXPECT_DOUBLE_EQ(std::min(c.contrast, 0.25), chosen.contrast);
    EXPECT_EQ(c.sharpen, chosen.sharpen);
    EXPECT_EQ(std::round(chosen.gamma * 20) / 20, chosen.gamma);
    EXPECT_EQ(std::round(chosen.contrast * 20) / 20, chosen.contrast);
    EXPECT_EQ(c.given.saturation, chosen.saturation);
    EXPECT_EQ(c.given.brightness, chosen.brightness);
  }
}

}  // namespace
