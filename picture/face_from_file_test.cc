// Faces made from picture files as their rows are decoded: the crop region
// and the fit mean the upright picture at full size, whatever its Exif
// orientation and whatever scale its JPEG file is decoded at.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jpeg_exif.h"
#include "picture/face_picture.h"
#include "picture/fit.h"
#include "picture/orientation.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_picture_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

/// An upright picture with detail at every size a face shows (waves of
/// several lengths, sharp squares), so that a region a few pixels off
/// shows in the fitted face.
RgbaImage Detailed(int width, int height) {
  RgbaImage image{width, height, {}};
  image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = static_cast<uint8_t>(128 + 120 * std::sin(x / 37.0 + y / 53.0));
      p[1] = static_cast<uint8_t>(128 + 120 * std::sin(x / 23.0 - y / 71.0));
      p[2] = ((x / 96 + y / 80) % 2) ? 230 : 20;
      p[3] = 255;
    }
  }
  return image;
}

/// A JPEG file (full quality, no colour subsampling) of the picture.
Bytes Jpeg(const RgbaImage& image) { return testpictures::JpegFile(image, 100); }

/// The pixels to store for a picture to stand upright under orientation:
/// the inverse of ApplyOrientation (5 and 7 are their own).
RgbaImage Stored(const RgbaImage& upright, int orientation) {
  static constexpr int kInverse[9] = {1, 1, 2, 3, 4, 5, 8, 7, 6};
  RgbaImage stored = upright;
  ApplyOrientation(kInverse[orientation], &stored);
  return stored;
}

/// The picture as fitted, 3 bytes a pixel.
struct Fitted {
  bool ok = false;
  std::string reason;
  std::array<uint8_t, kFacePixels * 3> srgb{};
};

Fitted FromFile(const Bytes& file, const FaceSettings& settings, FitReduction reduction) {
  FaceSettings with = settings;
  with.fitted = true;
  with.dither = DitherMode::kDiffusion;  // only the fitted picture is compared: the fastest
  FacePicture face;
  Fitted fitted;
  fitted.ok = MakeFaceFromFile(file.data(), file.size(), PixelLimit{}, with, &face, &fitted.reason,
                               &reduction);
  fitted.srgb = face.fitted;
  return fitted;
}

/// The mean difference of two fitted pictures' samples.
double MeanDifference(const std::array<uint8_t, kFacePixels * 3>& a,
                      const std::array<uint8_t, kFacePixels * 3>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  return sum / static_cast<double>(a.size());
}

TEST(FaceFromFile, CropsAndOrientationsMeanTheUprightPictureAtEveryScale) {
  const RgbaImage upright = Detailed(2048, 1600);
  Bytes files[9];
  for (int o = 1; o <= 8; ++o) files[o] = WithExifOrientation(Jpeg(Stored(upright, o)), o);
  const struct {
    const char* name;
    std::optional<CropRect> crop;
    FitMode fit;
  } cases[] = {
      {"whole, cover", std::nullopt, FitMode::kCover},
      {"whole, contain", std::nullopt, FitMode::kContain},
      {"top left corner", CropRect{0, 0, 1024, 1280}, FitMode::kCover},
      {"top right corner", CropRect{1024, 0, 1024, 1280}, FitMode::kCover},
      {"bottom left corner", CropRect{0, 320, 1024, 1280}, FitMode::kStretch},
      {"bottom right corner", CropRect{1024, 320, 1024, 1280}, FitMode::kCover},
      {"top to bottom", CropRect{517, 0, 1283, 1600}, FitMode::kContain},
      {"odd, inside", CropRect{301, 203, 1029, 1283}, FitMode::kCover},
      {"small, at the right edge", CropRect{1848, 700, 200, 250}, FitMode::kCover},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // (A reference of every pixel of the upright picture in memory.)
    const CropRect region = c.crop.value_or(CropRect{0, 0, upright.width, upright.height});
    float linear[kFacePixels * 3];
    std::string reason;
    ASSERT_TRUE(FitToFace(upright, region, c.fit, 7, linear, &reason, FitReduction{1, false}));
    std::array<uint8_t, kFacePixels * 3> reference;
    FittedSrgb(linear, reference.data());
    FaceSettings settings;
    settings.fit = c.fit;
    settings.crop = c.crop;
    for (int o = 1; o <= 8; ++o) {
      for (int scale : {1, 2, 4, 8}) {
        SCOPED_TRACE("orientation " + std::to_string(o) + ", 1/" + std::to_string(scale));
        const Fitted got = FromFile(files[o], settings, FitReduction{scale, true});
        ASSERT_TRUE(got.ok) << got.reason;
        // From every pixel of the upright picture, the fitted face of a
        // region two pixels to the side differs by about 5 on average; the
        // JPEG file's own loss and a decode at 1/8 stay below 1.
        EXPECT_LT(MeanDifference(got.srgb, reference), 1.5);
      }
    }
  }
}

// The crop is checked against the upright picture's size from the file's
// header, before any pixel is decoded; a fault in the rows that are read
// still refuses the file.
TEST(FaceFromFile, RefusesACropOutsideTheUprightPictureAndADamagedFile) {
  const Bytes file = WithExifOrientation(Jpeg(Detailed(300, 200)), 6);  // 200 x 300 upright
  FaceSettings settings;
  settings.crop = CropRect{0, 0, 250, 100};
  const Fitted wide = FromFile(file, settings, {});
  EXPECT_FALSE(wide.ok);
  EXPECT_EQ(wide.reason, "crop region 0,0,250,100 is not inside the picture of 200 x 300 pixels");
  settings.crop = CropRect{0, 0, 200, 300};
  EXPECT_TRUE(FromFile(file, settings, {}).ok);

  const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2));
  const Fitted broken = FromFile(cut, FaceSettings{}, {});
  EXPECT_FALSE(broken.ok);
  EXPECT_EQ(broken.reason, "truncated or corrupt JPEG file");
}

}  // namespace
