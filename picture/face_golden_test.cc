// The same face on every machine: the faces of a few fixed pictures, in
// each dither and for a few views, pinned by a checksum of their indices.
// The same checksums hold on Linux and, in the Windows build's tests, under
// Wine; a change of any face of these shows here, whichever code made it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/face_picture.h"

namespace {

/// FNV-1a, 64 bits.
uint64_t Checksum(const FacePicture& face) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (const uint8_t index : face.indices) {
    hash ^= index;
    hash *= 0x100000001b3u;
  }
  return hash;
}

/// A picture made of whole-number arithmetic alone, the same bytes
/// everywhere: smooth light and shade, a round shape, fine detail.
platform::RgbaImage Picture(int width, int height, int seed) {
  platform::RgbaImage image{width, height, std::vector<uint8_t>(std::size_t(width) * height * 4)};
  uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int dx = x - width / 2, dy = y - height * 2 / 5;
      const bool inside = dx * dx * 4 + dy * dy * 3 < width * width / 2;
      uint8_t* pixel = &image.rgba[(std::size_t(y) * width + x) * 4];
      pixel[0] = static_cast<uint8_t>(inside ? 200 + (state >> 28) : x * 255 / width);
      pixel[1] = static_cast<uint8_t>(inside ? 150 - y * 60 / height : y * 255 / height);
      pixel[2] = static_cast<uint8_t>(inside ? 120 : ((x ^ y) & 31) * 8 + (state >> 29));
      pixel[3] = 255;
    }
  }
  return image;
}

TEST(FaceGolden, TheFacesOfFixedPicturesAreTheSameBytesEverywhere) {
  const struct {
    const char* name;
    platform::RgbaImage picture;
  } pictures[] = {
      {"320 x 400", Picture(320, 400, 1)},
      {"97 x 131", Picture(97, 131, 2)},
  };
  const struct {
    const char* name;
    DitherMode dither;
    std::vector<double> view;
  } modes[] = {
      {"search", DitherMode::kSearch, {}},
      {"search --view 1", DitherMode::kSearch, {1}},
      {"search --view 1,7", DitherMode::kSearch, {1, 7}},
      {"diffusion", DitherMode::kDiffusion, {}},
      {"ordered", DitherMode::kOrdered, {}},
      {"none", DitherMode::kNone, {}},
  };
  // One a picture and mode, in that order.
  const uint64_t expected[] = {
      0x7174a05669468593, 0x93713bfcc87f234b, 0x0bb560376c564ed7, 0x4b561316b885ab8f,
      0x1d4503ae66358ca5, 0x98fe1010c7546b7c, 0xeeb065c3467963e0, 0xab4bdf17675b2020,
      0xe9a1f59cf44ed3fb, 0xf0f766b7d5fcf619, 0x14bb25d01cb47ee3, 0x17062cd4a85b99db,
  };
  std::size_t at = 0;
  for (const auto& picture : pictures) {
    for (const auto& mode : modes) {
      FaceSettings settings;
      settings.dither = mode.dither;
      settings.view = mode.view;
      FacePicture face;
      messages::Message reason;
      ASSERT_TRUE(MakeFace(picture.picture, settings, &face, &reason)) << messages::Text(reason);
      char text[32];
      std::snprintf(text, sizeof text, "0x%016llx",
                    static_cast<unsigned long long>(Checksum(face)));
      EXPECT_EQ(Checksum(face), expected[at]) << picture.name << ", " << mode.name << ": " << text;
      ++at;
    }
  }
}

}  // namespace
