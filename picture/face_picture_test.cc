/*
 * Checks the path from the bytes of a picture file to a face of 64 x 80 bank colour indices:
 * recognising the format, decoding to RGBA, then cropping, fitting and dithering. The inputs are
 * built in code, so the expected result is known beforehand. RandomIndices supplies a reference
 * face, which PaintedFace sends through the decoder as a bitmap file and Framed places directly in
 * a larger RGBA picture. Refusals are checked by their message text as well as by the returned
 * false.
 */
#include "picture/face_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "intake/face_bitmap.h"
#include "picture_bmp.h"

namespace {

// The near misses are one byte away from a match: a PNG signature of seven bytes instead of eight,
// one with 0x0A where 0x1A belongs, and a JPEG start whose third byte is not 0xFF. The empty
// vector may hand over a null pointer, so size 0 has to be handled before a byte is read.
TEST(FacePicture, SniffsTheFormatFromTheFirstBytes) {
  struct Case {
    std::vector<uint8_t> bytes;
    PictureFormat format;
  };
  const Case cases[] = {
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, PictureFormat::kPng},
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, PictureFormat::kUnknown},  // signature cut short
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x0A, 0x0A}, PictureFormat::kUnknown},
      {{0xFF, 0xD8, 0xFF}, PictureFormat::kJpeg},
      {{0xFF, 0xD8, 0x00}, PictureFormat::kUnknown},
      {{'B', 'M'}, PictureFormat::kBmp},
      {{'B'}, PictureFormat::kUnknown},
      {{'G', 'I', 'F', '8', '9', 'a'}, PictureFormat::kUnknown},
      {{}, PictureFormat::kUnknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SniffPicture(c.bytes.data(), c.bytes.size()), c.format) << c.bytes.size();
  }
}

// The limit comes last here, unlike in DecodePicture, so that it can default to PixelLimit() and
// only a test of the size limit has to pass one.
bool Decode(const std::vector<uint8_t>& file, RgbaImage* image, messages::Message* reason,
            const PixelLimit& limit = PixelLimit()) {
  return DecodePicture(file.data(), file.size(), limit, image, reason);
}

TEST(FacePicture, DecodeGivesAReasonForWhatItCannotRead) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* reason;  // nullptr: any reason
  };
  const Case cases[] = {
      {{}, "empty file"},
      {{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "not a PNG, JPEG or BMP picture"},
      {{'h', 'e', 'l', 'l', 'o'}, "not a PNG, JPEG or BMP picture"},
      {{'B', 'M', 0, 0}, "truncated BMP file"},
      // The codecs' own reasons.
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, nullptr},
      {{0xFF, 0xD8, 0xFF, 0xE0}, nullptr},
  };
  for (const Case& c : cases) {
    // The image starts out filled, 5 x 5 pixels of 4 bytes making 100, so the checks below show
    // that a failed decode empties it. With an empty image they would pass even if old pixels were
    // left behind.
    RgbaImage image{5, 5, std::vector<uint8_t>(100)};
    messages::Message reason;
    EXPECT_FALSE(Decode(c.bytes, &image, &reason)) << c.bytes.size();
    if (c.reason) {
      EXPECT_EQ(messages::Text(reason), c.reason);
    }
    EXPECT_FALSE(messages::Text(reason).empty());
    EXPECT_EQ(image.width, 0);
    EXPECT_TRUE(image.rgba.empty());
  }
}

TEST(FacePicture, DecodesABitmapAndKeepsTheLimit) {
  const std::vector<uint8_t> file =
      testpic::Write({.width = 3,
                      .height = 2,
                      .bits = 24,
                      .pixels = testpic::Rows(3, 2, 24, false, [](int x, int y) {
                        return x == 2 && y == 0 ? 0xFF0000u : 0u;
                      })});
  RgbaImage image;
  messages::Message reason;
  ASSERT_TRUE(Decode(file, &image, &reason)) << messages::Text(reason);
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  // Pixel (2, 0) starts at byte (0 * 3 + 2) * 4 = 8. Finding the red there shows that rows are not
  // upside down, that red and blue are not swapped, and that alpha is filled with 255 although the
  // file has 24 bits a pixel.
  const std::vector<uint8_t> top_right(image.rgba.begin() + 8, image.rgba.begin() + 12);
  EXPECT_EQ(top_right, (std::vector<uint8_t>{255, 0, 0, 255}));
  // The width of 3 breaks max_side, while 3 * 2 = 6 pixels stay far below max_pixels, so only the
  // limit on the side can cause this refusal.
  EXPECT_FALSE(Decode(file, &image, &reason, PixelLimit{.max_side = 2, .max_pixels = 100}));
  EXPECT_EQ(messages::Text(reason), "picture of 3 x 2 pixels is larger than 2 x 2");
}

/// A face in the bank's colours, drawn as a paint program stores it: a
/// 4-bit bitmap whose colour table has the eight colours in another order.
std::vector<uint8_t> PaintedFace(const std::vector<uint8_t>& indices) {
  // Table entry t holds bank colour kOrder[t].
  static constexpr int kOrder[8] = {7, 0, 2, 4, 1, 6, 3, 5};
  testpic::Bmp b{.width = 64, .height = 80, .bits = 4};
  for (const int bank : kOrder) b.palette.push_back(DefaultColour(bank));
  b.pixels = testpic::Rows(64, 80, 4, false, [&](int x, int y) {
    const int bank = indices[y * 64 + x];
    // Looks up the table entry that holds the wanted bank colour, the inverse of kOrder. Bank
    // colour 4 is kOrder[3], so the file stores 3 for it, and a decoder that took stored values
    // for bank colours would fail the test.
    for (uint32_t t = 0; t < 8; ++t) {
      if (kOrder[t] == bank) return t;
    }
    return 0u;
  });
  return testpic::Write(b);
}

// A linear congruential generator, so a seed gives the same face on each run; the uint32_t
// arithmetic wraps by definition. The index is taken from bits 16 to 18, because the lowest bits
// of such a generator repeat after very few steps.
std::vector<uint8_t> RandomIndices(uint32_t seed) {
  std::vector<uint8_t> indices(kFacePixels);
  for (uint8_t& i : indices) {
    seed = seed * 1103515245u + 12345u;
    i = static_cast<uint8_t>(seed >> 16 & 7);
  }
  return indices;
}

// The picture already has the face's size and only bank colours, so there is nothing to scale and
// no error to spread. Each of the 4 * 3 = 12 pairs of modes must therefore return the indices
// unchanged.
TEST(FacePicture, APaintedFaceComesOutPixelForPixelInEveryMode) {
  const std::vector<uint8_t> indices = RandomIndices(99);
  RgbaImage image;
  messages::Message reason;
  ASSERT_TRUE(Decode(PaintedFace(indices), &image, &reason)) << messages::Text(reason);
  for (const DitherMode dither :
       {DitherMode::kSearch, DitherMode::kDiffusion, DitherMode::kOrdered, DitherMode::kNone}) {
    for (const FitMode fit : {FitMode::kCover, FitMode::kContain, FitMode::kStretch}) {
      FaceSettings settings;
      settings.dither = dither;
      settings.fit = fit;
      settings.fitted = true;
      FacePicture face;
      ASSERT_TRUE(MakeFace(image, settings, &face, &reason)) << messages::Text(reason);
      EXPECT_TRUE(std::equal(indices.begin(), indices.end(), face.indices.begin()))
          << static_cast<int>(dither) << " " << static_cast<int>(fit);
      for (std::size_t p = 0; p < kFacePixels; ++p) {
        // The colour is packed as 0xRRGGBB, while fitted holds three bytes a pixel in the order
        // red, green, blue, so pixel p starts at byte p * 3.
        const uint32_t colour = DefaultColour(indices[p]);
        ASSERT_EQ(face.fitted[p * 3], colour >> 16 & 0xFF);
        ASSERT_EQ(face.fitted[p * 3 + 1], colour >> 8 & 0xFF);
        ASSERT_EQ(face.fitted[p * 3 + 2], colour & 0xFF);
      }
    }
  }
}

RgbaImage Framed(const std::vector<uint8_t>& indices, int left, int top, int width, int height) {
  // The face at (left, top) of a larger picture in a grey that is no bank
  // colour.
  RgbaImage image{width, height,
                  std::vector<uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      const bool inside = x >= left && x < left + 64 && y >= top && y < top + 80;
      // Indices are read only inside the face, which keeps the offset within 0 to 5119. With the
      // face at (17, 9), picture pixel (18, 10) reads (10 - 9) * 64 + 18 - 17 = 65, the second
      // pixel of the second row.
      const uint32_t c = inside ? DefaultColour(indices[(y - top) * 64 + x - left]) : 0x808080;
      p[0] = c >> 16 & 0xFF, p[1] = c >> 8 & 0xFF, p[2] = c & 0xFF, p[3] = 255;
    }
  }
  return image;
}

// The crop has exactly the face's size, so one picture pixel becomes one face pixel. An offset
// wrong by one, or any blending at the edges, would bring in the grey frame and change indices.
TEST(FacePicture, ACroppedFaceIsNeverResampled) {
  const std::vector<uint8_t> indices = RandomIndices(5);
  const RgbaImage image = Framed(indices, 17, 9, 150, 100);
  FaceSettings settings;
  settings.crop = CropRect{17, 9, 64, 80};
  FacePicture face;
  messages::Message reason;
  ASSERT_TRUE(MakeFace(image, settings, &face, &reason)) << messages::Text(reason);
  EXPECT_TRUE(std::equal(indices.begin(), indices.end(), face.indices.begin()));
}

TEST(FacePicture, RefusesACropRegionOutsideThePicture) {
  const RgbaImage image = Framed(RandomIndices(1), 0, 0, 100, 90);
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // Covers negative origins, empty and negative sizes, regions one pixel too far (91 + 10 = 101 of
  // 100) and huge values. For {1, 0, kMax, 1} the sum x + width does not fit in int64_t, so a
  // check that simply adds the two would overflow.
  const CropRect bad[] = {
      {-1, 0, 10, 10}, {0, -1, 10, 10}, {0, 0, 0, 10},   {0, 0, 10, 0},      {0, 0, -5, 10},
      {91, 0, 10, 10}, {0, 81, 10, 10}, {100, 0, 1, 1},  {0, 90, 1, 1},      {0, 0, 101, 90},
      {0, 0, 100, 91}, {1, 0, kMax, 1}, {kMax, 0, 1, 1}, {0, kMax, 1, kMax}, {50, 50, kMax, kMax},
  };
  for (const CropRect& crop : bad) {
    FaceSettings settings;
    settings.crop = crop;
    FacePicture face;
    messages::Message reason;
    EXPECT_FALSE(MakeFace(image, settings, &face, &reason)) << crop.x << "," << crop.y;
    const std::string region = std::to_string(crop.x) + "," + std::to_string(crop.y) + "," +
                               std::to_string(crop.width) + "," + std::to_string(crop.height);
    EXPECT_EQ(messages::Text(reason),
              "crop region " + region + " is not inside the picture of 100 x 90 pixels");
  }
  // The whole picture and its last pixel are inside.
  for (const CropRect& crop : {CropRect{0, 0, 100, 90}, CropRect{99, 89, 1, 1}}) {
    FaceSettings settings;
    settings.crop = crop;
    FacePicture face;
    messages::Message reason;
    EXPECT_TRUE(MakeFace(image, settings, &face, &reason)) << messages::Text(reason);
  }
}

TEST(FacePicture, RefusesABadBackgroundAndAnEmptyPicture) {
  const RgbaImage image = Framed(RandomIndices(1), 0, 0, 64, 80);
  FacePicture face;
  messages::Message reason;
  for (const int background : {-1, 8}) {
    FaceSettings settings;
    settings.background = background;
    EXPECT_FALSE(MakeFace(image, settings, &face, &reason));
    EXPECT_EQ(messages::Text(reason),
              "background colour " + std::to_string(background) + " is not 0 to 7");
  }
  // A picture without size, one of 2 x 2 pixels with 15 bytes instead of 16, and one of width 0
  // share one reason: a buffer that does not match its size counts as no picture.
  const RgbaImage broken[] = {{}, {2, 2, std::vector<uint8_t>(15)}, {0, 5, {}}};
  for (const RgbaImage& b : broken) {
    EXPECT_FALSE(MakeFace(b, FaceSettings(), &face, &reason));
    EXPECT_EQ(messages::Text(reason), "empty picture");
  }
}

TEST(FacePicture, TheSearchMakesTheFaceForTheViewGiven) {
  // A smooth picture of many colours: the sizes a face is made for change
  // its pixels, and the zooms 1, 2, 3 are the default.
  RgbaImage image{96, 120, std::vector<uint8_t>(96 * 120 * 4, 255)};
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 96; ++x) {
      uint8_t* px = &image.rgba[(static_cast<std::size_t>(y) * 96 + x) * 4];
      // The largest values are 95 * 2 + 40 = 230 and 119 * 2 = 238, so neither channel wraps and
      // the gradient stays smooth. Alpha keeps the 255 the image was filled with.
      px[0] = static_cast<uint8_t>(x * 2 + 40), px[1] = static_cast<uint8_t>(y * 2), px[2] = 90;
    }
  }
  // Uses EXPECT_TRUE because the ASSERT macros return without a value, which a lambda returning
  // the indices cannot do.
  const auto face_of = [&image](DitherMode dither, std::vector<double> view) {
    FaceSettings settings;
    settings.dither = dither;
    settings.view = std::move(view);
    FacePicture face;
    messages::Message reason;
    EXPECT_TRUE(MakeFace(image, settings, &face, &reason)) << messages::Text(reason);
    return face.indices;
  };
  const auto by_default = face_of(DitherMode::kSearch, {});
  EXPECT_EQ(face_of(DitherMode::kSearch, {1, 2, 3}), by_default);
  EXPECT_NE(face_of(DitherMode::kSearch, {7}), by_default);
  EXPECT_NE(face_of(DitherMode::kDiffusion, {}), by_default);
  // The diffusion takes no notice of the view, whereas the same {7} changed the face of the search
  // above.
  EXPECT_EQ(face_of(DitherMode::kDiffusion, {7}), face_of(DitherMode::kDiffusion, {}));
}

TEST(FacePicture, TransparentPicturesShowTheBackground) {
  // Zero bytes are black with alpha 0, so a background other than black also shows that the hidden
  // colour does not leak through.
  RgbaImage clear{30, 30, std::vector<uint8_t>(30 * 30 * 4, 0)};
  for (int background = 0; background < 8; ++background) {
    for (const DitherMode dither :
         {DitherMode::kSearch, DitherMode::kDiffusion, DitherMode::kOrdered, DitherMode::kNone}) {
      FaceSettings settings;
      settings.background = background;
      settings.dither = dither;
      FacePicture face;
      messages::Message reason;
      ASSERT_TRUE(MakeFace(clear, settings, &face, &reason)) << messages::Text(reason);
      for (const uint8_t index : face.indices) ASSERT_EQ(index, background);
    }
  }
}

TEST(FacePicture, PixelAreaIsBottomRowFirstLeftPixelHigh) {
  FacePicture face;
  // 64 leaves a remainder of 1 when divided by 7, so each row begins one value further than the
  // row above, and swapped rows or columns show up.
  for (std::size_t p = 0; p < kFacePixels; ++p) face.indices[p] = static_cast<uint8_t>(p % 7);
  face.indices[0] = 5;  // top left
  face.indices[1] = 3;
  face.indices[kFacePixels - 1] = 6;  // bottom right
  uint8_t area[kPixelAreaSize];
  FacePixelArea(face, area);
  // The top row is stored last, from byte 79 * 32 = 2528 on. Its first two pixels, 5 and 3, share
  // that byte with the left one in the high nibble.
  EXPECT_EQ(area[79 * 32], 0x53);
  EXPECT_EQ(area[31] & 0x0F, 6);
  // Pixel (x, y) is nibble x % 2 of byte (79 - y) * 32 + x / 2.
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 64; ++x) {
      const uint8_t byte = area[(79 - y) * 32 + x / 2];
      ASSERT_EQ(x % 2 ? byte & 0x0F : byte >> 4, face.indices[y * 64 + x]) << x << "," << y;
    }
  }
}

}  // namespace
