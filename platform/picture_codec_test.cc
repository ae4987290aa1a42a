// The picture codecs through platform/picture_codec.h alone, so that the same
// cases hold each form to the same rules: the POSIX one (libpng and
// libjpeg-turbo) and the Windows Imaging Component (under Wine).
//
// Pictures with known pixels: PNG and baseline JPEG written here by
// stb_image_write; the kinds it cannot write (low bit depths, grey with
// alpha, palette with transparency, 16-bit, interlaced, progressive,
// greyscale and CMYK JPEG) made at build time by netpbm and ImageMagick
// (tests/make_codec_pictures.cmake, from the same formulas as below) into
// the folder MUG_CODEC_PICTURES names: the environment variable, or the
// build folder's by default.
#include "platform/picture_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

// The largest single block asked of operator new since it was last reset:
// a picture refused from its header must not have had its pixels allocated
// (the codec libraries' own small blocks come from malloc, not from here).
namespace {
std::atomic<std::size_t> largest_allocation{0};
}  // namespace

// Not inlined either, so that the compiler does not see malloc() meet the
// library's sized operator delete.
[[gnu::noinline]] void* operator new(std::size_t size) {
  std::size_t seen = largest_allocation.load();
  while (size > seen && !largest_allocation.compare_exchange_weak(seen, size)) {
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// Not inlined, so that the compiler does not see free() meet operator new.
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

using platform::CodecFormat;
using platform::DecodeCodecPicture;
using platform::DecodeCodecRows;
using platform::PixelLimit;
using platform::RgbaImage;
using platform::RowWindow;

using Bytes = std::vector<uint8_t>;

// ---- The known pixels (tests/make_codec_pictures.cmake has the same).

constexpr int kWidth = 37;
constexpr int kHeight = 23;

struct Rgba {
  int r, g, b, a;
};

Rgba Colour(int x, int y) { return {x * 6 + y, y * 11, x * 3 + y * 5, 255}; }
int Alpha(int x, int y) { return (x * 7 + y * 11) & 255; }
Rgba ColourAlpha(int x, int y) {
  Rgba c = Colour(x, y);
  c.a = Alpha(x, y);
  return c;
}
Rgba Grey(int x, int y) {
  const int v = x * 5 + y * 3;
  return {v, v, v, 255};
}
Rgba GreyAlpha(int x, int y) {
  Rgba c = Grey(x, y);
  c.a = Alpha(x, y);
  return c;
}
// 4-bit grey, 0 to 15, as 8 bits.
Rgba Grey4(int x, int y) {
  const int v = (x + y) % 16 * 17;
  return {v, v, v, 255};
}
// Eight colours in blocks of 5 x 3, each with its own opacity.
Rgba PaletteColour(int x, int y) {
  static constexpr Rgba kPalette[8] = {
      {0, 0, 0, 255},    {255, 0, 0, 0},    {0, 255, 0, 128},     {0, 0, 255, 255},
      {255, 255, 0, 64}, {12, 34, 56, 255}, {255, 255, 255, 255}, {200, 100, 50, 200},
  };
  return kPalette[(x / 5 + y / 3) % 8];
}

using Pattern = Rgba (*)(int, int);

// ---- Pictures made here.

void Append(void* context, void* data, int size) {
  auto* bytes = static_cast<Bytes*>(context);
  const auto* begin = static_cast<const uint8_t*>(data);
  bytes->insert(bytes->end(), begin, begin + size);
}

/// The pattern's samples, channels 1 (grey, from red), 3 or 4 a pixel.
Bytes Samples(Pattern pattern, int channels, int width = kWidth, int height = kHeight) {
  Bytes samples;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgba c = pattern(x, y);
      const int all[4] = {c.r, c.g, c.b, c.a};
      samples.insert(samples.end(), all, all + (channels == 1 ? 1 : channels));
    }
  }
  return samples;
}

Bytes StbPng(Pattern pattern, int channels, int width = kWidth, int height = kHeight) {
  const Bytes samples = Samples(pattern, channels, width, height);
  Bytes file;
  EXPECT_NE(stbi_write_png_to_func(Append, &file, width, height, channels, samples.data(),
                                   width * channels),
            0);
  return file;
}

Bytes StbJpeg(Pattern pattern, int channels, int width = kWidth, int height = kHeight) {
  const Bytes samples = Samples(pattern, channels, width, height);
  Bytes file;
  EXPECT_NE(stbi_write_jpg_to_func(Append, &file, width, height, channels, samples.data(), 100), 0);
  return file;
}

// ---- Pictures made at build time.

std::string PictureFolder() {
  const char* env = std::getenv("MUG_CODEC_PICTURES");
  std::string folder = env && *env ? env : MUG_CODEC_PICTURES;
#ifdef _WIN32
  // A path of the build machine, seen through Wine's drive of its root.
  if (!folder.empty() && folder[0] == '/') folder = "Z:" + folder;
#endif
  return folder;
}

Bytes BuiltPicture(const std::string& name) {
  const std::string path = PictureFolder() + "/" + name;
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(bytes.empty()) << "cannot read " << path;
  return bytes;
}

// ---- What a file is, from its header, so that each case is sure to test
// the kind it means: "PNG depth 16 type 6 interlace 0" (with " tRNS" when it
// has that chunk), or "JPEG SOF2 3 components".

uint32_t BigEndian32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
         static_cast<uint32_t>(at[2]) << 8 | at[3];
}

std::string Kind(const Bytes& file) {
  if (file.size() > 33 && file[0] == 0x89) {
    std::string kind = "PNG depth " + std::to_string(file[24]) + " type " +
                       std::to_string(file[25]) + " interlace " + std::to_string(file[28]);
    for (std::size_t at = 8; at + 8 <= file.size(); at += 12 + BigEndian32(&file[at])) {
      if (std::memcmp(&file[at + 4], "tRNS", 4) == 0) kind += " tRNS";
    }
    return kind;
  }
  for (std::size_t at = 2; at + 10 <= file.size() && file[at] == 0xFF;
       at += 2 + (file[at + 2] << 8 | file[at + 3])) {
    const uint8_t marker = file[at + 1];
    if (marker >= 0xC0 && marker <= 0xC2) {
      return "JPEG SOF" + std::to_string(marker - 0xC0) + " " + std::to_string(file[at + 9]) +
             " components";
    }
  }
  return "unknown";
}

// ---- Decoding.

struct Decoded {
  bool ok = false;
  RgbaImage image;
  messages::Message reason;
};

/// Decodes file; on POSIX, where libpng and libjpeg would print their
/// warnings and errors on standard error by default, also checks that
/// nothing reached it.
Decoded Decode(CodecFormat format, const Bytes& file, const PixelLimit& limit = {}) {
  Decoded decoded;
#ifndef _WIN32
  testing::internal::CaptureStderr();
#endif
  decoded.ok =
      DecodeCodecPicture(format, file.data(), file.size(), limit, &decoded.image, &decoded.reason);
#ifndef _WIN32
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "") << "decoding printed on standard error";
#endif
  return decoded;
}

CodecFormat FormatOf(const Bytes& file) {
  return !file.empty() && file[0] == 0x89 ? CodecFormat::kPng : CodecFormat::kJpeg;
}

// ---- The pixels of each kind.

struct PixelCase {
  const char* name;
  std::function<Bytes()> file;
  const char* kind;
  Pattern expected;
  int tolerance;  // the largest difference allowed in a sample
};

void PrintTo(const PixelCase& c, std::ostream* out) { *out << c.name; }

class PixelsTest : public testing::TestWithParam<PixelCase> {};

TEST_P(PixelsTest, DecodeToTheKnownPixels) {
  const PixelCase& c = GetParam();
  const Bytes file = c.file();
  ASSERT_EQ(Kind(file), c.kind);
  const Decoded decoded = Decode(FormatOf(file), file);
  ASSERT_TRUE(decoded.ok) << messages::Text(decoded.reason);
  ASSERT_EQ(decoded.image.width, kWidth);
  ASSERT_EQ(decoded.image.height, kHeight);
  ASSERT_EQ(decoded.image.rgba.size(), std::size_t{kWidth} * kHeight * 4);
  int worst = 0;
  std::string where;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* got = &decoded.image.rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      const Rgba want = c.expected(x, y);
      const int samples[4] = {want.r, want.g, want.b, want.a};
      // The colour of a wholly transparent pixel means nothing.
      for (int s = want.a == 0 ? 3 : 0; s < 4; ++s) {
        const int difference = std::abs(got[s] - samples[s]);
        if (difference > worst) {
          worst = difference;
          where = "sample " + std::to_string(s) + " of pixel (" + std::to_string(x) + ", " +
                  std::to_string(y) + "): " + std::to_string(got[s]) + " for " +
                  std::to_string(samples[s]);
        }
      }
    }
  }
  EXPECT_LE(worst, c.tolerance) << where;
}

// JPEG at full quality without chroma subsampling: a few levels of error.
constexpr int kJpegTolerance = 6;

INSTANTIATE_TEST_SUITE_P(
    Kinds, PixelsTest,
    testing::Values(PixelCase{"PngRgb", [] { return StbPng(Colour, 3); },
                              "PNG depth 8 type 2 interlace 0", Colour, 0},
                    PixelCase{"PngRgba", [] { return StbPng(ColourAlpha, 4); },
                              "PNG depth 8 type 6 interlace 0", ColourAlpha, 0},
                    PixelCase{"PngGrey", [] { return StbPng(Grey, 1); },
                              "PNG depth 8 type 0 interlace 0", Grey, 0},
                    PixelCase{"PngGrey4", [] { return BuiltPicture("grey4.png"); },
                              "PNG depth 4 type 0 interlace 0", Grey4, 0},
                    PixelCase{"PngGreyAlpha", [] { return BuiltPicture("grey_alpha.png"); },
                              "PNG depth 8 type 4 interlace 0", GreyAlpha, 0},
                    PixelCase{"PngPaletteTransparency",
                              [] { return BuiltPicture("palette_trns.png"); },
                              "PNG depth 4 type 3 interlace 0 tRNS", PaletteColour, 0},
                    // 16 bits reduced to 8, as sRGB values (not as linear light).
                    PixelCase{"PngRgb16", [] { return BuiltPicture("rgb16.png"); },
                              "PNG depth 16 type 2 interlace 0", Colour, 1},
                    PixelCase{"PngRgba16", [] { return BuiltPicture("rgba16.png"); },
                              "PNG depth 16 type 6 interlace 0", ColourAlpha, 1},
                    PixelCase{"PngInterlaced", [] { return BuiltPicture("rgba_interlaced.png"); },
                              "PNG depth 8 type 6 interlace 1", ColourAlpha, 0},
                    PixelCase{"JpegBaseline", [] { return StbJpeg(Colour, 3); },
                              "JPEG SOF0 3 components", Colour, kJpegTolerance},
                    PixelCase{"JpegProgressive", [] { return BuiltPicture("progressive.jpg"); },
                              "JPEG SOF2 3 components", Colour, kJpegTolerance},
                    PixelCase{"JpegGrey", [] { return BuiltPicture("grey.jpg"); },
                              "JPEG SOF0 1 components", Grey, kJpegTolerance},
                    PixelCase{"JpegCmyk", [] { return BuiltPicture("cmyk.jpg"); },
                              "JPEG SOF0 4 components", Colour, kJpegTolerance}),
    [](const testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

// 16 bits a sample, interlaced: every pass's rows, each sample rounded as
// v x 255 / 65535 (the known values v x 257 + 10 give v again).
INSTANTIATE_TEST_SUITE_P(
    WideInterlaced, PixelsTest,
    testing::Values(PixelCase{"PngRgb16", [] { return BuiltPicture("rgb16_interlaced.png"); },
                              "PNG depth 16 type 2 interlace 1", Colour, 0},
                    PixelCase{"PngRgba16", [] { return BuiltPicture("rgba16_interlaced.png"); },
                              "PNG depth 16 type 6 interlace 1", ColourAlpha, 0}),
    [](const testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

// ---- Broken files.

constexpr char kCorruptPng[] = "truncated or corrupt PNG file";
constexpr char kCorruptJpeg[] = "truncated or corrupt JPEG file";

const char* CorruptReason(const Bytes& file) {
  return FormatOf(file) == CodecFormat::kPng ? kCorruptPng : kCorruptJpeg;
}

TEST(PictureCodecTest, RefusesAFileCutShortAnywhere) {
  const std::pair<const char*, Bytes> files[] = {
      {"PNG", StbPng(ColourAlpha, 4)},
      {"interlaced PNG", BuiltPicture("rgba_interlaced.png")},
      {"16-bit PNG", BuiltPicture("rgba16.png")},
      {"16-bit interlaced PNG", BuiltPicture("rgba16_interlaced.png")},
      {"baseline JPEG", StbJpeg(Colour, 3)},
      {"progressive JPEG", BuiltPicture("progressive.jpg")},
      {"CMYK JPEG", BuiltPicture("cmyk.jpg")},
  };
  for (const auto& [name, file] : files) {
    // Past the signature: in the first header, after it, and in the pixels.
    for (const std::size_t length : {std::size_t{8}, std::size_t{20}, std::size_t{40},
                                     file.size() / 4, file.size() / 2, file.size() * 3 / 4}) {
      const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
      const Decoded decoded = Decode(FormatOf(file), cut);
      EXPECT_FALSE(decoded.ok) << name << " cut to " << length << " of " << file.size();
      EXPECT_EQ(messages::Text(decoded.reason), CorruptReason(file))
          << name << " cut to " << length;
    }
  }
}

TEST(PictureCodecTest, RefusesAnEmptyFile) {
  for (const CodecFormat format : {CodecFormat::kPng, CodecFormat::kJpeg}) {
    RgbaImage image;
    messages::Message reason;
    EXPECT_FALSE(DecodeCodecPicture(format, nullptr, 0, PixelLimit{}, &image, &reason));
    EXPECT_FALSE(messages::Text(reason).empty());
  }
}

uint32_t Crc32(const uint8_t* bytes, std::size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (crc & 1 ? 0xEDB88320u : 0u);
  }
  return ~crc;
}

void PutBigEndian32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

/// The PNG chunk that begins at offset at gets a matching CRC again.
void FixCrc(Bytes* png, std::size_t at) {
  const uint32_t length = BigEndian32(&(*png)[at]);
  PutBigEndian32(&(*png)[at + 8 + length], Crc32(&(*png)[at + 4], length + 4));
}

std::size_t PngChunk(const Bytes& png, const char* type) {
  for (std::size_t at = 8; at + 8 <= png.size(); at += 12 + BigEndian32(&png[at])) {
    if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
  }
  ADD_FAILURE() << "no " << type << " chunk";
  return 0;
}

/// The offset of the first JPEG marker of this kind (its 0xFF byte).
std::size_t JpegMarker(const Bytes& jpeg, uint8_t marker) {
  for (std::size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF;
       at += 2 + (jpeg[at + 2] << 8 | jpeg[at + 3])) {
    if (jpeg[at + 1] == marker) return at;
  }
  ADD_FAILURE() << "no marker " << int{marker};
  return 0;
}

/// A PNG whose IHDR, with its CRC made right, claims width x height.
Bytes PngClaiming(uint32_t width, uint32_t height) {
  Bytes png = StbPng(Colour, 3, 2, 2);
  PutBigEndian32(&png[16], width);
  PutBigEndian32(&png[20], height);
  FixCrc(&png, 8);
  return png;
}

/// A baseline JPEG whose frame header claims width x height.
Bytes JpegClaiming(uint16_t width, uint16_t height) {
  Bytes jpeg = StbJpeg(Colour, 3, 8, 8);
  const std::size_t sof = JpegMarker(jpeg, 0xC0);
  jpeg[sof + 5] = static_cast<uint8_t>(height >> 8);
  jpeg[sof + 6] = static_cast<uint8_t>(height);
  jpeg[sof + 7] = static_cast<uint8_t>(width >> 8);
  jpeg[sof + 8] = static_cast<uint8_t>(width);
  return jpeg;
}

struct DamageCase {
  const char* name;
  std::function<Bytes()> file;
  CodecFormat format;
  const char* reason;
};

TEST(PictureCodecTest, RefusesADamagedFileWithItsReason) {
  const DamageCase cases[] = {
      {"PNG, a byte of its pixel data changed (the CRC no longer matches)",
       [] {
         Bytes png = StbPng(Colour, 3);
         png[PngChunk(png, "IDAT") + 20] ^= 0x55;
         return png;
       },
       CodecFormat::kPng, kCorruptPng},
      {"PNG, its compressed data broken under a matching CRC",
       [] {
         Bytes png = StbPng(Colour, 3);
         const std::size_t idat = PngChunk(png, "IDAT");
         std::fill(png.begin() + static_cast<std::ptrdiff_t>(idat + 8),
                   png.begin() + static_cast<std::ptrdiff_t>(idat + 8 + 12), uint8_t{0xFF});
         FixCrc(&png, idat);
         return png;
       },
       CodecFormat::kPng, kCorruptPng},
      {"16-bit interlaced PNG, a byte of its pixel data changed",
       [] {
         Bytes png = BuiltPicture("rgba16_interlaced.png");
         png[PngChunk(png, "IDAT") + 20] ^= 0x55;
         return png;
       },
       CodecFormat::kPng, kCorruptPng},
      {"16-bit interlaced PNG, its compressed data broken under a matching CRC",
       [] {
         Bytes png = BuiltPicture("rgba16_interlaced.png");
         const std::size_t idat = PngChunk(png, "IDAT");
         std::fill(png.begin() + static_cast<std::ptrdiff_t>(idat + 8),
                   png.begin() + static_cast<std::ptrdiff_t>(idat + 8 + 12), uint8_t{0xFF});
         FixCrc(&png, idat);
         return png;
       },
       CodecFormat::kPng, kCorruptPng},
      {"PNG of bit depth 3",
       [] {
         Bytes png = StbPng(Colour, 3);
         png[24] = 3;
         FixCrc(&png, 8);
         return png;
       },
       CodecFormat::kPng, kCorruptPng},
      {"PNG of colour type 1",
       [] {
         Bytes png = StbPng(Colour, 3);
         png[25] = 1;
         FixCrc(&png, 8);
         return png;
       },
       CodecFormat::kPng, kCorruptPng},
      {"PNG 0 pixels wide", [] { return PngClaiming(0, 2); }, CodecFormat::kPng, kCorruptPng},
      {"JPEG as PNG", [] { return StbJpeg(Colour, 3); }, CodecFormat::kPng, "not a PNG file"},
      {"text as PNG", [] { return Bytes{'h', 'e', 'l', 'l', 'o', ',', ' ', 'f', 'a', 'c', 'e'}; },
       CodecFormat::kPng, "not a PNG file"},
      {"JPEG of 12-bit samples",
       [] {
         Bytes jpeg = StbJpeg(Colour, 3);
         jpeg[JpegMarker(jpeg, 0xC0) + 4] = 12;
         return jpeg;
       },
       CodecFormat::kJpeg, kCorruptJpeg},
      {"JPEG of 0 components",
       [] {
         Bytes jpeg = StbJpeg(Colour, 3);
         jpeg[JpegMarker(jpeg, 0xC0) + 9] = 0;
         return jpeg;
       },
       CodecFormat::kJpeg, kCorruptJpeg},
      {"JPEG whose scan names a component it does not have",
       [] {
         Bytes jpeg = StbJpeg(Colour, 3);
         jpeg[JpegMarker(jpeg, 0xDA) + 5] = 9;
         return jpeg;
       },
       CodecFormat::kJpeg, kCorruptJpeg},
      {"JPEG 0 pixels high", [] { return JpegClaiming(8, 0); }, CodecFormat::kJpeg, kCorruptJpeg},
      {"PNG as JPEG", [] { return StbPng(Colour, 3); }, CodecFormat::kJpeg, "not a JPEG file"},
  };
  for (const DamageCase& c : cases) {
    const Decoded decoded = Decode(c.format, c.file());
    EXPECT_FALSE(decoded.ok) << c.name;
    EXPECT_EQ(messages::Text(decoded.reason), c.reason) << c.name;
  }
}

// ---- The pixel limit.

struct LimitCase {
  const char* name;
  std::function<Bytes()> file;
  PixelLimit limit;
  const char* reason;  // nullptr: decoded
};

TEST(PictureCodecTest, RefusesAPictureOverTheLimitFromItsHeader) {
  const LimitCase cases[] = {
      {"PNG claiming 20000 x 10",
       [] { return PngClaiming(20000, 10); },
       {},
       "picture of 20000 x 10 pixels is larger than 16384 x 16384"},
      {"PNG claiming 10 x 20000",
       [] { return PngClaiming(10, 20000); },
       {},
       "picture of 10 x 20000 pixels is larger than 16384 x 16384"},
      {"PNG claiming 12000 x 12000",
       [] { return PngClaiming(12000, 12000); },
       {},
       "picture of 12000 x 12000 pixels is larger than 100000000 pixels"},
      {"JPEG claiming 20000 x 10",
       [] { return JpegClaiming(20000, 10); },
       {},
       "picture of 20000 x 10 pixels is larger than 16384 x 16384"},
      {"JPEG claiming 12000 x 12000",
       [] { return JpegClaiming(12000, 12000); },
       {},
       "picture of 12000 x 12000 pixels is larger than 100000000 pixels"},
      // A limit of the caller's own, on both sides of its edges.
      {"PNG one pixel wider than the limit",
       [] { return StbPng(Colour, 3); },
       {36, 10000},
       "picture of 37 x 23 pixels is larger than 36 x 36"},
      {"PNG one pixel more than the limit",
       [] { return StbPng(Colour, 3); },
       {37, 850},
       "picture of 37 x 23 pixels is larger than 850 pixels"},
      {"PNG just within the limit", [] { return StbPng(Colour, 3); }, {37, 851}, nullptr},
      {"JPEG one pixel wider than the limit",
       [] { return StbJpeg(Colour, 3); },
       {36, 10000},
       "picture of 37 x 23 pixels is larger than 36 x 36"},
      {"JPEG one pixel more than the limit",
       [] { return StbJpeg(Colour, 3); },
       {37, 850},
       "picture of 37 x 23 pixels is larger than 850 pixels"},
      {"JPEG just within the limit", [] { return StbJpeg(Colour, 3); }, {37, 851}, nullptr},
  };
  for (const LimitCase& c : cases) {
    const Bytes file = c.file();
    largest_allocation = 0;
    const Decoded decoded = Decode(FormatOf(file), file, c.limit);
    if (c.reason == nullptr) {
      EXPECT_TRUE(decoded.ok) << c.name << ": " << messages::Text(decoded.reason);
      continue;
    }
    EXPECT_FALSE(decoded.ok) << c.name;
    EXPECT_EQ(messages::Text(decoded.reason), c.reason) << c.name;
    // Not even a tenth of the claimed pixels was allocated.
    EXPECT_LT(largest_allocation.load(), std::size_t{20000} * 10 * 4 / 10) << c.name;
  }
}

// ---- Progressive JPEG files of many scans.

/// An 8 x 8 greyscale progressive JPEG of mid grey (every coefficient 0)
/// in 14 + 14 x ac_bands scans: the DC coefficient sent in 13 bit planes
/// and refined to the last, then each of the AC bands 1, 2, ... likewise.
Bytes ProgressiveJpeg(int ac_bands) {
  Bytes jpeg = {0xFF, 0xD8};
  // Quantisation table 0, all ones.
  jpeg.insert(jpeg.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
  jpeg.insert(jpeg.end(), 64, 1);
  // Frame: 8 bits, 8 x 8, one component (id 1, 1 x 1, table 0).
  jpeg.insert(jpeg.end(),
              {0xFF, 0xC2, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00});
  // Huffman tables DC 0 and AC 0, each of one 1-bit code for symbol 0 (a DC
  // difference of 0; an AC end of band).
  jpeg.insert(jpeg.end(), {0xFF, 0xC4, 0x00, 0x26});
  for (const uint8_t table : {0x00, 0x10}) {
    jpeg.push_back(table);
    jpeg.push_back(1);
    jpeg.insert(jpeg.end(), 15, 0);
    jpeg.push_back(0);
  }
  auto scan = [&jpeg](int start, int end, int high, int low) {
    jpeg.insert(jpeg.end(),
                {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, static_cast<uint8_t>(start),
                 static_cast<uint8_t>(end), static_cast<uint8_t>(high << 4 | low), 0x00});
  };
  for (int band = 0; band <= ac_bands; ++band) {
    scan(band, band, 0, 13);
    for (int low = 12; low >= 0; --low) scan(band, band, low + 1, low);
  }
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});
  return jpeg;
}

TEST(PictureCodecTest, DecodesAProgressiveJpegOfManyScans) {
  const Bytes jpeg = ProgressiveJpeg(5);  // 84 scans
  ASSERT_EQ(Kind(jpeg), "JPEG SOF2 1 components");
  const Decoded decoded = Decode(CodecFormat::kJpeg, jpeg);
  ASSERT_TRUE(decoded.ok) << messages::Text(decoded.reason);
  ASSERT_EQ(decoded.image.width, 8);
  ASSERT_EQ(decoded.image.height, 8);
  for (std::size_t i = 0; i < decoded.image.rgba.size(); ++i) {
    ASSERT_EQ(decoded.image.rgba[i], i % 4 == 3 ? 255 : 128) << "byte " << i;
  }
}

// libjpeg-turbo and WIC would decode any number of scans, each a pass over
// the whole picture, however few bytes it has.
TEST(PictureCodecTest, RefusesAProgressiveJpegOfTooManyScans) {
  const Decoded decoded = Decode(CodecFormat::kJpeg, ProgressiveJpeg(7));  // 112 scans
  EXPECT_FALSE(decoded.ok);
  EXPECT_EQ(messages::Text(decoded.reason), "progressive JPEG file with more than 100 scans");
}

// ---- A picture a row at a time.

/// Collects what a decoder gives a RowSink that asks for a scale and a
/// window: the scale and size it got, the rows in the order they came, and
/// their pixels.
class Collected final : public platform::RowSink {
 public:
  using Choose = std::function<RowWindow(int64_t width, int64_t height)>;
  Collected(int scale, Choose choose) : asked_(scale), choose_(std::move(choose)) {}

  bool Size(int64_t, int64_t, int* scale, messages::Message*) override {
    *scale = asked_;
    return true;
  }
  void Window(int scale, int64_t width, int64_t height, RowWindow* window) override {
    scale_ = scale, width_ = width, height_ = height;
    *window = window_ = choose_(width, height);
  }
  void Row(int64_t y, const uint8_t* rgba) override {
    rows_.push_back(y);
    pixels_.insert(pixels_.end(), rgba, rgba + (window_.x1 - window_.x0) * 4);
  }

  int scale_ = 0;
  int64_t width_ = 0, height_ = 0;
  RowWindow window_;
  std::vector<int64_t> rows_;
  Bytes pixels_;

 private:
  int asked_;
  Choose choose_;
};

Bytes StbJpegOf(int width, int height, int quality) {
  const auto pattern = [](int x, int y) {
    return Rgba{(x * 7 + y) & 255, (y * 5) & 255, x ^ y, 255};
  };
  Bytes samples;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgba c = pattern(x, y);
      samples.insert(samples.end(), {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g),
                                     static_cast<uint8_t>(c.b)});
    }
  }
  Bytes file;
  EXPECT_NE(stbi_write_jpg_to_func(Append, &file, width, height, 3, samples.data(), quality), 0);
  return file;
}

// Each window of rows and columns, at each scale, holds the very pixels of
// the whole picture decoded at that scale: the rows skipped above it, the
// columns cut off beside it (which libjpeg decodes from a block boundary)
// and the rows left below it change none of them. PNG files are decoded at
// full size whatever is asked.
TEST(PictureCodecTest, AWindowOfRowsHoldsTheWholePicturesPixels) {
  const struct {
    const char* name;
    Bytes file;
  } files[] = {
      {"JPEG 4:2:0", StbJpegOf(203, 141, 80)},
      {"JPEG 4:4:4", StbJpegOf(203, 141, 100)},
      {"progressive JPEG", BuiltPicture("progressive.jpg")},
      {"grey JPEG", BuiltPicture("grey.jpg")},
      {"CMYK JPEG", BuiltPicture("cmyk.jpg")},
      {"PNG", StbPng(ColourAlpha, 4)},
      {"interlaced PNG", BuiltPicture("rgba_interlaced.png")},
  };
  using Choose = Collected::Choose;
  const struct {
    const char* name;
    Choose choose;
  } windows[] = {
      {"top left",
       [](int64_t w, int64_t h) {
         return RowWindow{0, (w + 2) / 3, 0, (h + 2) / 3};
       }},
      {"bottom right",
       [](int64_t w, int64_t h) {
         return RowWindow{w / 2, w, h / 2, h};
       }},
      {"inside",
       [](int64_t w, int64_t h) {
         return RowWindow{w / 5, w - w / 4, h / 7, h - h / 3};
       }},
      {"last pixel",
       [](int64_t w, int64_t h) {
         return RowWindow{w - 1, w, h - 1, h};
       }},
      {"one column",
       [](int64_t w, int64_t h) {
         return RowWindow{w / 2, w / 2 + 1, 0, h};
       }},
  };
  for (const auto& f : files) {
    const CodecFormat format = FormatOf(f.file);
    for (int scale : {1, 2, 4, 8}) {
      SCOPED_TRACE(std::string(f.name) + " at 1/" + std::to_string(scale));
      Collected whole(scale, [](int64_t w, int64_t h) { return RowWindow{0, w, 0, h}; });
      messages::Message reason;
      ASSERT_TRUE(DecodeCodecRows(format, f.file.data(), f.file.size(), {}, &whole, &reason))
          << messages::Text(reason);
      ASSERT_TRUE(whole.scale_ == scale || whole.scale_ == 1) << whole.scale_;
      if (format == CodecFormat::kPng) {
        EXPECT_EQ(whole.scale_, 1);
      }
      const Decoded full = Decode(format, f.file);
      ASSERT_TRUE(full.ok);
      EXPECT_EQ(whole.width_, (full.image.width + whole.scale_ - 1) / whole.scale_);
      EXPECT_EQ(whole.height_, (full.image.height + whole.scale_ - 1) / whole.scale_);
      if (whole.scale_ == 1) {
        EXPECT_TRUE(whole.pixels_ == full.image.rgba);
      }
      for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        Collected part(scale, w.choose);
        ASSERT_TRUE(DecodeCodecRows(format, f.file.data(), f.file.size(), {}, &part, &reason))
            << messages::Text(reason);
        ASSERT_EQ(part.scale_, whole.scale_);
        const RowWindow& win = part.window_;
        std::vector<int64_t> rows;
        Bytes expected;
        for (int64_t y = win.y0; y < win.y1; ++y) {
          rows.push_back(y);
          const auto at = whole.pixels_.begin() + (y * whole.width_ + win.x0) * 4;
          expected.insert(expected.end(), at, at + (win.x1 - win.x0) * 4);
        }
        EXPECT_EQ(part.rows_, rows);
        EXPECT_TRUE(part.pixels_ == expected) << "pixels differ from the whole picture's";
      }
    }
  }
}

}  // namespace
