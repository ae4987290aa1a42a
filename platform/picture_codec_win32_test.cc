// The Win32 picture codecs (WIC) on pictures made here with stb_image_write:
// the pixels come back as written (PNG) or close to them (JPEG), faults
// give their reasons, and the pixel limit holds from the header.
#include <gtest/gtest.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/picture_codec.h"

namespace {

using platform::CodecFormat;
using platform::DecodeCodecPicture;
using platform::PixelLimit;
using platform::RgbaImage;

// Callback for stb_image_write: context is the vector that Png or Jpeg passes as &file. The writer
// may hand over a file in several pieces, so each call adds to the end and never replaces what is
// there.
void Append(void* context, void* data, int size) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(context);
  const auto* begin = static_cast<const uint8_t*>(data);
  bytes->insert(bytes->end(), begin, begin + size);
}

// A picture whose every pixel differs from its neighbours, channels samples.
std::vector<uint8_t> Pattern(int width, int height, int channels) {
  std::vector<uint8_t> samples(static_cast<std::size_t>(width) * height * channels);
  // The cast wraps the sum modulo 256: sample 1 is 37, and sample 7 is 259 + 1 = 260, stored as 4.
  // With 2 or 4 channels the alpha samples vary too, so lost or premultiplied alpha would show.
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<uint8_t>(i * 37 + i / 7);
  return samples;
}

// A smooth picture (JPEG keeps it close).
std::vector<uint8_t> Gradient(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // Both sides must be at least 2, or the divisor is zero. The ramp spans the full range: at
      // width 64, x = 0 gives 0, x = 32 gives 129 and x = 63 gives 255.
      p[0] = static_cast<uint8_t>(x * 255 / (width - 1));
      p[1] = static_cast<uint8_t>(y * 255 / (height - 1));
      p[2] = 128;
    }
  }
  return rgb;
}

// Rows are packed without padding, hence the stride of width * channels; samples must hold height
// such rows.
std::vector<uint8_t> Png(int width, int height, int channels, const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> file;
  stbi_write_png_to_func(Append, &file, width, height, channels, samples.data(), width * channels);
  return file;
}

// Takes three samples a pixel only. Quality 95 keeps the loss small enough for the tolerance that
// the JPEG test allows.
std::vector<uint8_t> Jpeg(int width, int height, const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> file;
  stbi_write_jpg_to_func(Append, &file, width, height, 3, rgb.data(), 95);
  return file;
}

// The samples as RGBA, the way the decoder gives them.
std::vector<uint8_t> AsRgba(const std::vector<uint8_t>& samples, int channels) {
  std::vector<uint8_t> rgba;
  for (std::size_t i = 0; i < samples.size(); i += channels) {
    const uint8_t* s = &samples[i];
    // The channel counts mean what they mean to stb_image_write: grey, grey with alpha, RGB, RGBA.
    // Grey is repeated into all three colours, and a missing alpha becomes 255.
    switch (channels) {
      case 1:
        rgba.insert(rgba.end(), {s[0], s[0], s[0], 255});
        break;
      case 2:
        rgba.insert(rgba.end(), {s[0], s[0], s[0], s[1]});
        break;
      case 3:
        rgba.insert(rgba.end(), {s[0], s[1], s[2], 255});
        break;
      default:
        rgba.insert(rgba.end(), {s[0], s[1], s[2], s[3]});
        break;
    }
  }
  return rgba;
}

struct Decoded {
  bool ok = false;
  RgbaImage image;
  std::string reason;
};

// Each call starts from a fresh Decoded, so no reason or pixels carry over from an earlier case.
// Without a limit argument the default PixelLimit applies.
Decoded Decode(CodecFormat format, const std::vector<uint8_t>& file, const PixelLimit& limit = {}) {
  Decoded decoded;
  decoded.ok =
      DecodeCodecPicture(format, file.data(), file.size(), limit, &decoded.image, &decoded.reason);
  return decoded;
}

// PNG is lossless, so the comparison is exact. The sides are odd and unequal, so that swapped
// sides or a wrong row stride cannot pass unnoticed.
TEST(WicDecode, PngPixelsComeBackAsWritten) {
  for (int channels : {1, 2, 3, 4}) {
    const std::vector<uint8_t> samples = Pattern(13, 7, channels);
    const Decoded decoded = Decode(CodecFormat::kPng, Png(13, 7, channels, samples));
    ASSERT_TRUE(decoded.ok) << channels << ": " << decoded.reason;
    EXPECT_EQ(decoded.image.width, 13);
    EXPECT_EQ(decoded.image.height, 7);
    EXPECT_EQ(decoded.image.rgba, AsRgba(samples, channels)) << channels << " channels";
  }
}

TEST(WicDecode, JpegPixelsLieCloseToWhatWasWritten) {
  const std::vector<uint8_t> rgb = Gradient(64, 48);
  const Decoded decoded = Decode(CodecFormat::kJpeg, Jpeg(64, 48, rgb));
  ASSERT_TRUE(decoded.ok) << decoded.reason;
  // The sizes are asserted, not just expected, because the loop below indexes the decoded pixels
  // by the length of expected.
  ASSERT_EQ(decoded.image.width, 64);
  ASSERT_EQ(decoded.image.height, 48);
  const std::vector<uint8_t> expected = AsRgba(rgb, 3);
  int worst = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Both bytes are promoted to int before the subtraction, so a negative difference survives
    // until abs.
    worst = std::max(worst, std::abs(decoded.image.rgba[i] - expected[i]));
  }
  EXPECT_LE(worst, 12);
  // JPEG stores no alpha, so every fourth byte must be exactly 255, with no tolerance.
  for (std::size_t i = 3; i < expected.size(); i += 4) ASSERT_EQ(decoded.image.rgba[i], 255);
}

TEST(WicDecode, FaultsGiveTheirReasons) {
  const std::vector<uint8_t> png = Png(40, 30, 3, Pattern(40, 30, 3));
  const std::vector<uint8_t> jpeg = Jpeg(40, 30, Gradient(40, 30));
  struct Case {
    const char* name;
    // The format asked of the decoder, which in the mismatch cases is not the format of the file.
    CodecFormat format;
    std::vector<uint8_t> file;
    std::string reason;
  };
  // The 8 bytes of the signature-only case are the whole PNG signature, so the length check in
  // DecodeRows lets them through and a later step has to refuse them. Cutting 40 bytes off the PNG
  // removes more than its closing chunk and reaches into the compressed pixels.
  const Case cases[] = {
      {"empty PNG", CodecFormat::kPng, {}, "empty file"},
      {"JPEG as PNG", CodecFormat::kPng, jpeg, "not a PNG file"},
      {"PNG as JPEG", CodecFormat::kJpeg, png, "not a JPEG file"},
      {"PNG signature only",
       CodecFormat::kPng,
       {png.begin(), png.begin() + 8},
       "truncated or corrupt PNG file"},
      {"PNG cut in its pixels",
       CodecFormat::kPng,
       {png.begin(), png.end() - 40},
       "truncated or corrupt PNG file"},
      {"JPEG cut after its header",
       CodecFormat::kJpeg,
       {jpeg.begin(), jpeg.begin() + 200},
       "truncated or corrupt JPEG file"},
      {"JPEG cut in its pixels",
       CodecFormat::kJpeg,
       {jpeg.begin(), jpeg.end() - 200},
       "truncated or corrupt JPEG file"},
  };
  for (const Case& c : cases) {
    const Decoded decoded = Decode(c.format, c.file);
    EXPECT_FALSE(decoded.ok) << c.name;
    EXPECT_EQ(decoded.reason, c.reason) << c.name;
  }
}

TEST(WicDecode, PixelLimitHoldsFromTheHeader) {
  struct Case {
    CodecFormat format;
    int width, height;
    PixelLimit limit;
    std::string reason;
  };
  // Each limit is tried alone. 60 x 50 is 3000 pixels: under {50, 10000} only the side of 60 is
  // too long, while under {100, 2999} both sides fit and the count is over by one.
  const Case cases[] = {
      {CodecFormat::kPng, 20000, 1, {}, "picture of 20000 x 1 pixels is larger than 16384 x 16384"},
      {CodecFormat::kJpeg,
       1,
       20000,
       {},
       "picture of 1 x 20000 pixels is larger than 16384 x 16384"},
      {CodecFormat::kPng, 60, 50, {50, 10000}, "picture of 60 x 50 pixels is larger than 50 x 50"},
      {CodecFormat::kPng,
       60,
       50,
       {100, 2999},
       "picture of 60 x 50 pixels is larger than 2999 pixels"},
      {CodecFormat::kJpeg,
       60,
       50,
       {100, 2999},
       "picture of 60 x 50 pixels is larger than 2999 pixels"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> rgb(static_cast<std::size_t>(c.width) * c.height * 3, 99);
    const std::vector<uint8_t> file = c.format == CodecFormat::kPng ? Png(c.width, c.height, 3, rgb)
                                                                    : Jpeg(c.width, c.height, rgb);
    const Decoded decoded = Decode(c.format, file, c.limit);
    EXPECT_FALSE(decoded.ok) << c.reason;
    EXPECT_EQ(decoded.reason, c.reason);
    // A refused picture must leave no pixels behind in the image.
    EXPECT_TRUE(decoded.image.rgba.empty()) << c.reason;
  }
  // At the limit itself the picture is decoded.
  const std::vector<uint8_t> rgb(60 * 50 * 3, 99);
  // Both limits are inclusive: the longer side equals 60 and the count equals 3000.
  EXPECT_TRUE(Decode(CodecFormat::kPng, Png(60, 50, 3, rgb), {60, 3000}).ok);
}

}  // namespace
