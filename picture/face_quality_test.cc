// The faces of pictures reduced on their way to the fit (a JPEG file
// decoded at a fraction of its size, the pixels summed in boxes), held
// against the faces from every pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "intake/face_bitmap.h"
#include "perceptual_error.h"
#include "picture/face_picture.h"
#include "picture/fit.h"
#include "scratch_folder.h"

namespace {

using testscratch::ScratchFolder;

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

#define REQUIRE_IMAGEMAGICK()                                                      \
  do {                                                                             \
    if (!Shell("convert -version > /dev/null 2>&1")) GTEST_SKIP() << "no convert"; \
  } while (0)

struct Made {
  bool ok = false;
  messages::Message reason;
  FacePicture face;
};

Made FaceOf(const std::vector<uint8_t>& file, FaceSettings settings, FitReduction reduction) {
  settings.fitted = true;
  // The diffusion, whose faces the measure's tolerances below were set
  // for, and which follows the fitted picture's every change.
  settings.dither = DitherMode::kDiffusion;
  Made made;
  made.ok = MakeFaceFromFile(file.data(), file.size(), PixelLimit{}, settings, &made.face,
                             &made.reason, &reduction);
  return made;
}

constexpr FitReduction kEveryPixel{1, false};

/// The face's bank colours as sRGB, 3 bytes a pixel.
std::vector<uint8_t> Colours(const FacePicture& face) {
  std::vector<uint8_t> rgb(kFacePixels * 3);
  for (std::size_t p = 0; p < kFacePixels; ++p) {
    const uint32_t colour = DefaultColour(face.indices[p]);
    for (int c = 0; c < 3; ++c) rgb[p * 3 + c] = static_cast<uint8_t>(colour >> (16 - 8 * c));
  }
  return rgb;
}

/// The scale a picture file is decoded at for settings.
int ScaleOf(const std::vector<uint8_t>& file, const FaceSettings& settings) {
  FaceFit fit(settings, 1);
  messages::Message reason;
  const bool png = file[0] == 0x89;
  EXPECT_TRUE(
      platform::DecodeCodecRows(png ? platform::CodecFormat::kPng : platform::CodecFormat::kJpeg,
                                file.data(), file.size(), PixelLimit{}, &fit, &reason))
      << messages::Text(reason);
  return fit.scale();
}

// A picture decoded at a fraction of its size and summed in boxes makes a
// face as good as one from every pixel. Each face is measured (the
// perceptual error of the quality benchmark) against the picture fitted
// from every pixel. The error of one face moves by a percent or two with
// any change of a single level in its picture (error diffusion is chaotic:
// a face from a picture fitted within 1/50 of a level gave 2 % more), so
// each picture's fit is held to its reduced fit's distance from the fit of
// every pixel, and the faces to their mean error.
TEST(FaceQuality, AReducedPictureMakesAFaceAsGoodAsEveryPixel) {
  REQUIRE_IMAGEMAGICK();
  ScratchFolder scratch;
  struct Case {
    const char* name;
    const char* source;  // ImageMagick's, enlarged to the size
    const char* size;
    FitMode fit;
    int scale;  // the scale it is decoded at
  };
  const Case cases[] = {
      {"plasma.jpg", "-size 400x300 -seed 3 plasma:fractal", "4000x3000", FitMode::kCover, 8},
      {"logo.jpg", "logo:", "4000x3000", FitMode::kCover, 8},
      {"rose.png", "rose:", "3000x4000", FitMode::kContain, 1},
      {"wizard.jpg", "wizard:", "1500x2000", FitMode::kStretch, 8},
      {"netscape.jpg", "netscape:", "1000x700", FitMode::kCover, 4},
      {"plasma-small.png", "-size 300x400 -seed 9 plasma:fractal", "700x900", FitMode::kCover, 1},
  };
  const double view = perceptual::ViewingSamplesPerDegree();
  double ratios = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Shell(std::string("convert ") + c.source + " -resize " + c.size +
                      "! -depth 8 -quality 92 " + c.name));
    const std::vector<uint8_t> file = ScratchFolder::Read(c.name);
    FaceSettings settings;
    settings.fit = c.fit;
    EXPECT_EQ(ScaleOf(file, settings), c.scale);
    const Made every = FaceOf(file, settings, kEveryPixel);
    const Made reduced = FaceOf(file, settings, FitReduction{});
    ASSERT_TRUE(every.ok) << messages::Text(every.reason);
    ASSERT_TRUE(reduced.ok) << messages::Text(reduced.reason);
    const uint8_t* reference = every.face.fitted.data();
    const double error = perceptual::PerceptualError(reference, Colours(every.face).data(), view);
    const double reduced_error =
        perceptual::PerceptualError(reference, Colours(reduced.face).data(), view);
    const double moved = perceptual::PerceptualError(reference, reduced.face.fitted.data(), view);
    // Measured: 0.3 % (photographs) to 1.9 % (a drawing's sharp edges at 1/8).
    EXPECT_LT(moved, 0.025 * error);
    ratios += reduced_error / error;
  }
  EXPECT_LE(ratios / std::size(cases), 1.01);
}

}  // namespace
