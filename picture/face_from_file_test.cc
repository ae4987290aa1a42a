// Faces made from picture files as their rows are decoded: the crop region
// and the fit mean the upright picture at full size, whatever its Exif
// orientation and whatever scale its JPEG file is decoded at. A picture
// from its file (PictureFile): the faces made from decodes that are kept
// are those made as the file is decoded row by row, byte for byte; the grey
// copy for the face finder stands upright; the face is looked for where it
// should be.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "jpeg_exif.h"
#include "picture/face_picture.h"
#include "picture/fit.h"
#include "picture/orientation.h"
#include "picture/picture_file.h"

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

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

void Append(void* context, void* data, int size) {
  auto* bytes = static_cast<Bytes*>(context);
  bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

/// A JPEG file (full quality, no colour subsampling) of the picture.
Bytes Jpeg(const RgbaImage& image) {
  Bytes file;
  EXPECT_NE(
      stbi_write_jpg_to_func(Append, &file, image.width, image.height, 4, image.rgba.data(), 100),
      0);
  return file;
}

/// A PNG file of the picture, 8-bit RGBA.
Bytes Png(const RgbaImage& image) {
  Bytes file;
  EXPECT_NE(stbi_write_png_to_func(Append, &file, image.width, image.height, 4, image.rgba.data(),
                                   image.width * 4),
            0);
  return file;
}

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
  messages::Message reason;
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
    messages::Message reason;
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
        ASSERT_TRUE(got.ok) << messages::Text(got.reason);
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
  EXPECT_EQ(messages::Text(wide.reason),
            "crop region 0,0,250,100 is not inside the picture of 200 x 300 pixels");
  settings.crop = CropRect{0, 0, 200, 300};
  EXPECT_TRUE(FromFile(file, settings, {}).ok);

  const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2));
  const Fitted broken = FromFile(cut, FaceSettings{}, {});
  EXPECT_FALSE(broken.ok);
  EXPECT_EQ(messages::Text(broken.reason), "truncated or corrupt JPEG file");
}

TEST(PictureFile, KeptDecodesGiveTheFacesOfTheFileDecodedRowByRow) {
  const RgbaImage picture = Detailed(1700, 1300);
  const struct {
    const char* name;
    Bytes file;
  } files[] = {
      {"PNG", Png(picture)},
      {"JPEG", Jpeg(picture)},
      {"JPEG, turned (6)", WithExifOrientation(Jpeg(picture), 6)},
      {"JPEG, transversed (7)", WithExifOrientation(Jpeg(picture), 7)},
  };
  // From a whole-picture fit (a decode at 1/8) to a region a decoder gives
  // at full size; the studio asks for one after the other of one picture.
  const std::optional<CropRect> crops[] = {std::nullopt, CropRect{100, 200, 400, 500},
                                           CropRect{0, 0, 64, 80}, CropRect{900, 10, 96, 120}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    PictureFile kept(f.file, PictureFile::Decodes::kKept);
    for (const auto& crop : crops) {
      for (const DitherMode dither : {DitherMode::kDiffusion, DitherMode::kNone}) {
        FaceSettings settings;
        settings.crop = crop;
        settings.dither = dither;
        settings.fitted = true;
        FacePicture streamed, from_kept;
        messages::Message reason;
        ASSERT_TRUE(MakeFaceFromFile(f.file.data(), f.file.size(), PixelLimit{}, settings,
                                     &streamed, &reason))
            << messages::Text(reason);
        ASSERT_TRUE(kept.Face(settings, &from_kept, &reason)) << messages::Text(reason);
        EXPECT_EQ(streamed.indices, from_kept.indices);
        EXPECT_EQ(streamed.fitted, from_kept.fitted);
      }
    }
  }
}

TEST(PictureFile, TellsItsUprightSizeAndRefusesWhatIsNoPicture) {
  const Bytes turned = WithExifOrientation(Jpeg(Detailed(300, 200)), 8);
  for (const auto decodes : {PictureFile::Decodes::kStream, PictureFile::Decodes::kKept}) {
    PictureFile file(turned, decodes);
    int64_t width = 0, height = 0;
    messages::Message reason;
    ASSERT_TRUE(file.UprightSize(&width, &height, &reason)) << messages::Text(reason);
    EXPECT_EQ(200, width);
    EXPECT_EQ(300, height);
  }
  const struct {
    Bytes file;
    const char* reason;
  } refused[] = {
      {Bytes{}, "empty file"},
      {Bytes{'h', 'e', 'l', 'l', 'o'}, "not a PNG, JPEG or BMP picture"},
      {Bytes(turned.begin(), turned.begin() + 40), "truncated or corrupt JPEG file"},
  };
  for (const auto& r : refused) {
    PictureFile file(r.file, PictureFile::Decodes::kKept);
    int64_t width = 0, height = 0;
    RgbaImage upright;
    messages::Message reason;
    EXPECT_FALSE(file.UprightSize(&width, &height, &reason) &&
                 file.Upright(1024, &upright, &reason));
    EXPECT_EQ(r.reason, messages::Text(reason));
  }
}

TEST(PictureFile, GreyCopyStandsUprightInEveryOrientation) {
  // Sides that the step divides, so that the blocks averaged are the same
  // ones however the stored pixels lie.
  const RgbaImage upright = Detailed(600, 450);
  GreyImage reference;
  messages::Message reason;
  ASSERT_TRUE(PictureFile(Png(upright), PictureFile::Decodes::kStream)
                  .Grey(300, &reference, nullptr, nullptr, &reason));
  EXPECT_EQ(300, reference.width);  // a step of 2; the JPEG files decoded at 1/2
  EXPECT_EQ(225, reference.height);
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE("orientation " + std::to_string(o));
    // Stored as a PNG file the pixels cannot carry an orientation; as a
    // JPEG file they can, at a small loss.
    const Bytes file = WithExifOrientation(Jpeg(Stored(upright, o)), o);
    GreyImage grey;
    bool exact = true;
    ASSERT_TRUE(
        PictureFile(file, PictureFile::Decodes::kKept).Grey(300, &grey, nullptr, &exact, &reason));
    EXPECT_FALSE(exact);
    ASSERT_EQ(reference.width, grey.width);
    ASSERT_EQ(reference.height, grey.height);
    double difference = 0;
    for (std::size_t i = 0; i < grey.pixels.size(); ++i) {
      difference += std::abs(grey.pixels[i] - reference.pixels[i]);
    }
    // A copy turned the wrong way differs by tens on average.
    EXPECT_LT(difference / static_cast<double>(grey.pixels.size()), 2.0);
  }
}

TEST(PictureFile, GreyCopyTellsPixelArtAndLaysTransparencyOnWhite) {
  RgbaImage art{128, 160, std::vector<uint8_t>(128 * 160 * 4, 255)};
  for (std::size_t i = 0; i < art.rgba.size(); i += 4) {
    const std::size_t pixel = i / 4;
    art.rgba[i] = pixel % 3 == 0 ? 0 : 255;
    art.rgba[i + 2] = pixel % 5 == 0 ? 0 : 255;
  }
  GreyImage grey;
  bool exact = false;
  messages::Message reason;
  ASSERT_TRUE(PictureFile(Png(art), PictureFile::Decodes::kStream)
                  .Grey(1000, &grey, nullptr, &exact, &reason));
  EXPECT_TRUE(exact);
  EXPECT_EQ(128, grey.width);  // never enlarged

  RgbaImage clear{20, 10, std::vector<uint8_t>(20 * 10 * 4, 0)};  // black, transparent
  ASSERT_TRUE(PictureFile(Png(clear), PictureFile::Decodes::kKept)
                  .Grey(1000, &grey, nullptr, &exact, &reason));
  EXPECT_FALSE(exact);
  EXPECT_EQ(std::vector<uint8_t>(200, 255), grey.pixels);
}

Bytes ReadFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  Bytes bytes;
  if (file == nullptr) return bytes;
  for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(file);
  return bytes;
}

// The face is looked for in a photo, and not in a picture that is a face
// already, nor in pixel art, though a face can be seen in both.
TEST(PictureFile, FindsTheFaceInAPhotoButNotInAFaceOrPixelArt) {
  const Bytes jpeg = ReadFile(std::string(MUG_FACE_PHOTOS).append("/Tom_Cruise_avp_2014_4.jpg"));
  ASSERT_FALSE(jpeg.empty());
  RgbaImage photo;
  messages::Message reason;
  ASSERT_TRUE(DecodePicture(jpeg.data(), jpeg.size(), PixelLimit{}, &photo, &reason))
      << messages::Text(reason);
  std::optional<TurnedRegion> region;
  ASSERT_TRUE(PictureFile(jpeg, PictureFile::Decodes::kStream).FindFaceRegion(&region, &reason));
  ASSERT_TRUE(region.has_value());
  EXPECT_EQ(region->rect.width * 5, region->rect.height * 4);
  // His eye on the right sits lower: a turn clockwise.
  EXPECT_GT(region->turn, 20);
  // The face of find_face is the face of that region and turn given by
  // hand, streamed or from kept decodes; with the turn left out (level
  // off), the face of the region alone.
  FaceSettings found, by_hand;
  found.find_face = true;
  found.dither = by_hand.dither = DitherMode::kDiffusion;
  by_hand.crop = region->rect;
  by_hand.rotate = region->turn;
  FacePicture found_face, by_hand_face, kept_face;
  ASSERT_TRUE(
      MakeFaceFromFile(jpeg.data(), jpeg.size(), PixelLimit{}, found, &found_face, &reason));
  // The tones chosen from the face, given by hand with the region.
  ASSERT_TRUE(found_face.tones_chosen);
  by_hand.tones = found_face.tones;
  ASSERT_TRUE(
      MakeFaceFromFile(jpeg.data(), jpeg.size(), PixelLimit{}, by_hand, &by_hand_face, &reason));
  EXPECT_EQ(found_face.indices, by_hand_face.indices);
  ASSERT_TRUE(PictureFile(jpeg, PictureFile::Decodes::kKept).Face(found, &kept_face, &reason));
  EXPECT_EQ(found_face.indices, kept_face.indices);

  FaceSettings unlevelled = found, unturned = by_hand;
  unlevelled.level = false;
  unturned.rotate = 0;
  std::optional<TurnedRegion> tilted;
  ASSERT_TRUE(
      PictureFile(jpeg, PictureFile::Decodes::kStream).FindFaceRegion(&tilted, &reason, false));
  ASSERT_TRUE(tilted.has_value());
  EXPECT_EQ(0, tilted->turn);
  unturned.crop = tilted->rect;
  FacePicture tilted_face, unturned_face;
  ASSERT_TRUE(
      MakeFaceFromFile(jpeg.data(), jpeg.size(), PixelLimit{}, unlevelled, &tilted_face, &reason));
  unturned.tones = tilted_face.tones;
  ASSERT_TRUE(
      MakeFaceFromFile(jpeg.data(), jpeg.size(), PixelLimit{}, unturned, &unturned_face, &reason));
  EXPECT_EQ(tilted_face.indices, unturned_face.indices);
  EXPECT_NE(tilted_face.indices, found_face.indices);

  // A turn by hand with the face's own is refused, not added to it.
  FaceSettings both = found;
  both.rotate = 50;
  EXPECT_FALSE(MakeFaceFromFile(jpeg.data(), jpeg.size(), PixelLimit{}, both, &kept_face, &reason));

  FaceSettings plain;
  plain.dither = DitherMode::kDiffusion;
  FacePicture centre;
  ASSERT_TRUE(MakeFaceFromFile(jpeg.data(), jpeg.size(), PixelLimit{}, plain, &centre, &reason));
  EXPECT_NE(found_face.indices, centre.indices);

  // Each channel at its nearest of 0 and 255: the bank's colours only.
  RgbaImage art = photo;
  for (uint8_t& value : art.rgba) value = value < 128 ? 0 : 255;
  // The face at its own size, 64 x 80: the region found, resampled.
  FaceSettings settings;
  settings.crop = region->rect;
  settings.fitted = true;
  FacePicture fitted;
  ASSERT_TRUE(MakeFace(photo, settings, &fitted, &reason)) << messages::Text(reason);
  RgbaImage face{kFaceWidth, kFaceHeight, {}};
  for (std::size_t i = 0; i < kFacePixels; ++i) {
    face.rgba.insert(face.rgba.end(), {fitted.fitted[i * 3], fitted.fitted[i * 3 + 1],
                                       fitted.fitted[i * 3 + 2], 255});
  }
  for (const RgbaImage* picture : {&art, &face}) {
    GreyImage grey;
    ASSERT_TRUE(PictureFile(Png(*picture), PictureFile::Decodes::kKept)
                    .Grey(kFaceFinderSide, &grey, nullptr, nullptr, &reason));
    // The face finder sees a face in it ...
    EXPECT_TRUE(FindFace(grey).has_value()) << picture->width;
    // ... but none is looked for.
    region = TurnedRegion{};
    ASSERT_TRUE(
        PictureFile(Png(*picture), PictureFile::Decodes::kKept).FindFaceRegion(&region, &reason));
    EXPECT_FALSE(region.has_value()) << picture->width;
  }
}

}  // namespace
