// The search against the model of the eye: what it keeps and what it
// promises, on small pictures whose answer is known without it.
#include "picture/dither_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "picture/bank_colours.h"

namespace {

/// A face of random smooth colour with noise on top, seeded: light and
/// dark, flat and busy parts, as pictures have.
std::vector<float> RandomFace(uint32_t seed) {
  uint32_t state = seed;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
  };
  float corner[4][3];
  for (auto& c : corner)
    for (float& v : c) v = next();
  const float noise = next() * 0.3f;
  std::vector<float> linear(kFacePixels * 3);
  for (int y = 0; y < kFaceHeight; ++y) {
    for (int x = 0; x < kFaceWidth; ++x) {
      const float u = x / float(kFaceWidth - 1), v = y / float(kFaceHeight - 1);
      for (int c = 0; c < 3; ++c) {
        const float smooth = (1 - u) * (1 - v) * corner[0][c] + u * (1 - v) * corner[1][c] +
                             (1 - u) * v * corner[2][c] + u * v * corner[3][c];
        const float value = smooth + noise * (next() - 0.5f);
        linear[(static_cast<std::size_t>(y) * kFaceWidth + x) * 3 + c] =
            value < 0   ? 0
            : value > 1 ? 1
                        : value * value;  // darker on the whole, as photos
      }
    }
  }
  return linear;
}

TEST(DitherSearch, NeverIncreasesTheErrorItMinimises) {
  for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
    const std::vector<float> linear = RandomFace(seed);
    std::vector<uint8_t> start(kFacePixels);
    MapToBankColours(linear.data(), DitherMode::kDiffusion, start.data());
    std::vector<uint8_t> indices = start;
    SearchSettings settings;
    const SearchResult result = SearchBankColours(linear.data(), settings, indices.data());
    ASSERT_EQ(result.weights.size(), 3u);
    EXPECT_GT(result.changes, 0) << seed;
    EXPECT_LT(result.error, result.start_error) << seed;
    // The error computed whole agrees with the search's own bookkeeping at
    // the start and at the end.
    const double before = SearchError(linear.data(), settings, result.weights, start.data());
    const double after = SearchError(linear.data(), settings, result.weights, indices.data());
    EXPECT_NEAR(before, result.start_error, 1e-9 * before) << seed;
    EXPECT_NEAR(after, result.error, 1e-4 * before) << seed;
    EXPECT_LT(after, before) << seed;
    // So does any one condition's model: one at a time the search also
    // never loses.
    SearchSettings one;
    one.samples_per_degree = {ScreenSamplesPerDegree(seed)};
    std::vector<uint8_t> alone = start;
    const SearchResult single = SearchBankColours(linear.data(), one, alone.data());
    EXPECT_LT(SearchError(linear.data(), one, single.weights, alone.data()),
              SearchError(linear.data(), one, single.weights, start.data()))
        << seed;
  }
}

TEST(DitherSearch, PixelArtAndPaletteColoursStayAsTheyAre) {
  // A face that is all bank colours has no error to lower: the search
  // leaves it, be it busy or one flat colour.
  std::vector<float> linear(kFacePixels * 3);
  std::vector<uint8_t> art(kFacePixels);
  uint32_t state = 7;
  for (std::size_t p = 0; p < kFacePixels; ++p) {
    state = state * 1103515245u + 12345u;
    art[p] = static_cast<uint8_t>(state >> 16 & 7);
    BankColourLinear(art[p], &linear[p * 3]);
  }
  std::vector<uint8_t> indices = art;
  const SearchResult result = SearchBankColours(linear.data(), SearchSettings{}, indices.data());
  EXPECT_EQ(indices, art);
  EXPECT_EQ(result.changes, 0);
  for (int colour = 0; colour < 8; ++colour) {
    for (std::size_t p = 0; p < kFacePixels; ++p) BankColourLinear(colour, &linear[p * 3]);
    std::vector<uint8_t> face(kFacePixels, 99);
    MapToBankColours(linear.data(), DitherMode::kSearch, face.data());
    EXPECT_EQ(face, std::vector<uint8_t>(kFacePixels, static_cast<uint8_t>(colour))) << colour;
  }
}

TEST(DitherSearch, ScreenConditionsAreTheFaceAtOneTwoAndThreeTimes) {
  // 96 dpi from 60 cm: a degree is 10.47 mm, a screen pixel 0.265 mm.
  EXPECT_NEAR(ScreenSamplesPerDegree(1), 39.58, 0.01);
  EXPECT_NEAR(ScreenSamplesPerDegree(2), 19.79, 0.01);
  EXPECT_NEAR(ScreenSamplesPerDegree(3), 13.19, 0.01);
  // The zooms 1, 2, 3 are the default settings; the face at its own size
  // counts six times as much as each larger one.
  const SearchSettings defaults, zoomed = SearchForZooms({1, 2, 3});
  EXPECT_EQ(zoomed.samples_per_degree, defaults.samples_per_degree);
  EXPECT_EQ(zoomed.weights, defaults.weights);
  EXPECT_EQ(SearchForZooms({7}).weights, std::vector<double>{1.0});
}

}  // namespace
