#include "picture/bmp_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "picture_bmp.h"

namespace {

using platform::PixelLimit;
using platform::RgbaImage;

/// Pixel (x, y) as 0xRRGGBBAA.
uint32_t At(const RgbaImage& image, int x, int y) {
  const uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

bool Read(const std::vector<uint8_t>& file, RgbaImage* image, messages::Message* reason,
          const PixelLimit& limit = PixelLimit()) {
  return ReadBmp(file.data(), file.size(), limit, image, reason);
}

// Each variant stores four colours in a 5 x 3 picture (odd width: padded
// rows), colour (x + 2y) % 4 at (x, y); `stored` is what a pixel of colour
// k holds, `expected` what it must read as.
struct Variant {
  const char* name;
  testpic::Bmp bmp;
  bool top_down;
  std::array<uint32_t, 4> stored;
  std::array<uint32_t, 4> expected;  // 0xRRGGBBAA
};

std::vector<Variant> Variants() {
  // A colour table in an order of its own, as a paint program writes it.
  const std::vector<uint32_t> table = {0x102030, 0xFF0000, 0x00FF00, 0x0000FF,
                                       0xFFFFFF, 0x808080, 0x000000, 0xABCDEF};
  const std::array<uint32_t, 4> from_table = {0x102030FF, 0xFF0000FF, 0xABCDEFFF, 0x808080FF};
  std::vector<Variant> v;
  {
    testpic::Bmp b{.bits = 1, .palette = {0xFF0000, 0x0000FF}};
    v.push_back(
        {"1 bit", b, false, {0, 1, 1, 0}, {0xFF0000FF, 0x0000FFFF, 0x0000FFFF, 0xFF0000FF}});
  }
  {
    testpic::Bmp b{.bits = 4, .palette = table};
    v.push_back({"4 bits", b, false, {0, 1, 7, 5}, from_table});
  }
  {
    testpic::Bmp b{.bits = 4, .palette = table};
    v.push_back({"4 bits top-down", b, true, {0, 1, 7, 5}, from_table});
  }
  {
    // Only the first 8 of 256 entries, as biClrUsed says.
    testpic::Bmp b{.bits = 8, .palette = table, .colours_used = 8};
    v.push_back({"8 bits, short table", b, false, {0, 1, 7, 5}, from_table});
  }
  {
    // Index 9 lies past the table: black.
    testpic::Bmp b{.bits = 8, .palette = table, .colours_used = 8};
    v.push_back({"8 bits, index past the table",
                 b,
                 false,
                 {0, 9, 7, 5},
                 {0x102030FF, 0x000000FF, 0xABCDEFFF, 0x808080FF}});
  }
  {
    testpic::Bmp b{.bits = 8, .header_size = 12};
    b.palette = table;
    v.push_back({"8 bits, OS/2 core header", b, false, {0, 1, 7, 5}, from_table});
  }
  {
    testpic::Bmp b{.bits = 16};
    // 5-5-5: 31 -> 255, 16 -> 132 (16 x 255 / 31, rounded).
    v.push_back({"16 bits 5-5-5",
                 b,
                 false,
                 {0x7C00, 0x03E0, 0x001F, 0x4210},
                 {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0x848484FF}});
  }
  {
    testpic::Bmp b{.bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F, 0}};
    // 5-6-5: green 32 of 63 -> 130.
    v.push_back({"16 bits 5-6-5 bitfields",
                 b,
                 false,
                 {0xF800, 0x0400, 0x001F, 0xFFFF},
                 {0xFF0000FF, 0x008200FF, 0x0000FFFF, 0xFFFFFFFF}});
  }
  {
    testpic::Bmp b{.bits = 16, .compression = 6, .masks = {0x0F00, 0x00F0, 0x000F, 0xF000}};
    // 4-4-4-4 with its alpha mask after a 40-byte header.
    v.push_back({"16 bits 4-4-4-4 alpha bitfields",
                 b,
                 false,
                 {0xFF00, 0x80F0, 0x000F, 0xFFFF},
                 {0xFF0000FF, 0x00FF0088, 0x0000FF00, 0xFFFFFFFF}});
  }
  {
    testpic::Bmp b{.bits = 24};
    v.push_back({"24 bits",
                 b,
                 false,
                 {0x123456, 0xFF0000, 0x00FF00, 0x0000FF},
                 {0x123456FF, 0xFF0000FF, 0x00FF00FF, 0x0000FFFF}});
  }
  {
    testpic::Bmp b{.bits = 24};
    v.push_back({"24 bits top-down",
                 b,
                 true,
                 {0x123456, 0xFF0000, 0x00FF00, 0x0000FF},
                 {0x123456FF, 0xFF0000FF, 0x00FF00FF, 0x0000FFFF}});
  }
  {
    testpic::Bmp b{.bits = 32};
    v.push_back({"32 bits, fourth byte alpha",
                 b,
                 false,
                 {0xFF123456, 0x80FF0000, 0x0000FF00, 0xFF0000FF},
                 {0x123456FF, 0xFF000080, 0x00FF0000, 0x0000FFFF}});
  }
  {
    testpic::Bmp b{.bits = 32};
    v.push_back({"32 bits, fourth bytes all zero: opaque",
                 b,
                 false,
                 {0x00123456, 0x00FF0000, 0x0000FF00, 0x000000FF},
                 {0x123456FF, 0xFF0000FF, 0x00FF00FF, 0x0000FFFF}});
  }
  {
    // Masks in another order: red in the low byte, alpha in the second.
    testpic::Bmp b{.bits = 32,
                   .compression = 3,
                   .header_size = 124,
                   .masks = {0x000000FF, 0xFF000000, 0x00FF0000, 0x0000FF00}};
    v.push_back({"32 bits, V5 header masks with alpha",
                 b,
                 false,
                 {0x0000FF12, 0xFF0080FF, 0x00FF0000, 0x12340056},
                 {0x120000FF, 0xFFFF0080, 0x0000FF00, 0x56123400}});
  }
  {
    testpic::Bmp b{.bits = 32,
                   .compression = 3,
                   .header_size = 108,
                   .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}};
    v.push_back({"32 bits, V4 header, alpha all zero: opaque",
                 b,
                 false,
                 {0x00112233, 0x00FF0000, 0x0000FF00, 0x000000FF},
                 {0x112233FF, 0xFF0000FF, 0x00FF00FF, 0x0000FFFF}});
  }
  {
    testpic::Bmp b{.bits = 32, .compression = 3, .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0}};
    v.push_back({"32 bits bitfields, no alpha mask",
                 b,
                 false,
                 {0x80112233, 0x00FF0000, 0x0000FF00, 0x000000FF},
                 {0x112233FF, 0xFF0000FF, 0x00FF00FF, 0x0000FFFF}});
  }
  {
    testpic::Bmp b{
        .bits = 16, .compression = 3, .header_size = 56, .masks = {0x7C00, 0x03E0, 0x001F, 0x8000}};
    v.push_back({"16 bits 1-5-5-5, V3 header alpha mask",
                 b,
                 false,
                 {0xFC00, 0x03E0, 0x801F, 0xFFFF},
                 {0xFF0000FF, 0x00FF0000, 0x0000FFFF, 0xFFFFFFFF}});
  }
  return v;
}

TEST(BmpReader, ReadsEveryVariant) {
  for (Variant& v : Variants()) {
    constexpr int kW = 5, kH = 3;
    v.bmp.width = kW;
    v.bmp.height = v.top_down ? -kH : kH;
    v.bmp.pixels = testpic::Rows(kW, kH, v.bmp.bits, v.top_down,
                                 [&](int x, int y) { return v.stored[(x + 2 * y) % 4]; });
    RgbaImage image;
    messages::Message reason;
    ASSERT_TRUE(Read(testpic::Write(v.bmp), &image, &reason))
        << v.name << ": " << messages::Text(reason);
    ASSERT_EQ(image.width, kW) << v.name;
    ASSERT_EQ(image.height, kH) << v.name;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        EXPECT_EQ(At(image, x, y), v.expected[(x + 2 * y) % 4])
            << v.name << " at " << x << "," << y;
      }
    }
  }
}

// Pixels left unset by an RLE stream are transparent (alpha 0).
constexpr uint32_t kUnset = 0x00000000;

// The size that a memory budget takes from the headers is the size that
// ReadBmp decodes, for the OS/2 core header's 16-bit fields too.
TEST(BmpReader, TellsTheSizeItsHeadersSay) {
  const struct {
    uint32_t header_size;
    int32_t width, height;
  } cases[] = {{12, 300, 200}, {40, 300, 200}, {40, 7, -5}, {124, 1, 1}};
  for (const auto& c : cases) {
    testpic::Bmp b;
    b.header_size = c.header_size, b.width = c.width, b.height = c.height;
    const std::vector<uint8_t> file = testpic::Write(b);
    int64_t width = 0, height = 0;
    ASSERT_TRUE(BmpSize(file.data(), file.size(), &width, &height)) << c.header_size;
    EXPECT_EQ(width, c.width) << c.header_size;
    EXPECT_EQ(height, c.height < 0 ? -c.height : c.height) << c.header_size;
  }
  const std::vector<uint8_t> broken = {'B', 'M', 0, 0};
  int64_t width = 0, height = 0;
  EXPECT_FALSE(BmpSize(broken.data(), broken.size(), &width, &height));
}

TEST(BmpReader, ReadsRle8WithEveryEscape) {
  // 6 x 4, bottom row first in the stream.
  const std::vector<uint8_t> stream = {
      3, 1,              // bottom row: a run of 3 x index 1
      0, 3, 2, 3, 2, 0,  // an absolute run of 3 (2 3 2), padded to an even length
      0, 0,              // end of line
      0, 2, 1, 1,        // delta: 1 right, 1 down (third row from the top, x = 1)
      2, 3,              // 2 x index 3 at x = 1, 2 of the second row from the top
      0, 0,              // end of line
      8, 2,              // a run past the right edge: clipped
      0, 1,              // end of bitmap: the rest stays unset
  };
  testpic::Bmp b{.width = 6,
                 .height = 4,
                 .bits = 8,
                 .compression = 1,
                 .palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF},
                 .pixels = stream};
  RgbaImage image;
  messages::Message reason;
  ASSERT_TRUE(Read(testpic::Write(b), &image, &reason)) << messages::Text(reason);
  const uint32_t r = 0xFF0000FF, g = 0x00FF00FF, u = 0x0000FFFF, o = kUnset;
  const uint32_t expected[4][6] = {
      {g, g, g, g, g, g},  // top row: the run of 8, clipped
      {o, u, u, o, o, o},  // where the delta led: the run of 3s at x = 1, 2
      {o, o, o, o, o, o},  // left by the delta
      {r, r, r, g, u, g},  // bottom row: the run and the absolute run
  };
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(At(image, x, y), expected[y][x]) << x << "," << y;
  }
}

TEST(BmpReader, ReadsRle4) {
  // 5 x 2: runs alternate the two indices of their byte.
  const std::vector<uint8_t> stream = {
      5, 0x12,              // bottom row: 1 2 1 2 1
      0, 0,                 // end of line
      0, 3,    0x30, 0x20,  // top row: absolute 3 0 2, two bytes (even: no padding)
      2, 0x11,              // then 1 1
      0, 1,                 // end of bitmap
  };
  testpic::Bmp b{.width = 5,
                 .height = 2,
                 .bits = 4,
                 .compression = 2,
                 .palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF},
                 .pixels = stream};
  RgbaImage image;
  messages::Message reason;
  ASSERT_TRUE(Read(testpic::Write(b), &image, &reason)) << messages::Text(reason);
  const uint32_t k = 0x000000FF, r = 0xFF0000FF, g = 0x00FF00FF, u = 0x0000FFFF;
  const uint32_t expected[2][5] = {{u, k, g, r, r}, {r, g, r, g, r}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(At(image, x, y), expected[y][x]) << x << "," << y;
  }
}

// Every shorter length of a sound file gives a reason, never a crash (the
// sanitizer build checks that nothing is read past the end); only the last
// row's padding may be missing.
TEST(BmpReader, TruncatedAtEveryLengthGivesAReason) {
  struct File {
    std::vector<uint8_t> bytes;
    std::size_t last_padding;  // bytes of padding after the last row's pixels
  };
  std::vector<File> files;
  files.push_back(
      {testpic::Write(
           {.width = 3,
            .height = 2,
            .bits = 24,
            .pixels = testpic::Rows(
                3, 2, 24, false, [](int x, int y) { return static_cast<uint32_t>(x * 100 + y); })}),
       3});
  files.push_back(
      {testpic::Write({.width = 3,
                       .height = 2,
                       .bits = 4,
                       .palette = {1, 2, 3, 4},
                       .pixels = testpic::Rows(
                           3, 2, 4, false, [](int x, int) { return static_cast<uint32_t>(x); })}),
       2});
  files.push_back({testpic::Write({.width = 4,
                                   .height = 2,
                                   .bits = 8,
                                   .compression = 1,
                                   .palette = {1, 2},
                                   .pixels = {4, 1, 0, 0, 0, 4, 1, 0, 1, 0, 0, 1}}),
                   0});
  files.push_back({testpic::Write({.width = 2,
                                   .height = 2,
                                   .bits = 16,
                                   .compression = 3,
                                   .masks = {0xF800, 0x07E0, 0x001F, 0},
                                   .pixels = std::vector<uint8_t>(8, 0x5A)}),
                   0});
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::vector<uint8_t>& whole = files[f].bytes;
    const std::size_t needed = whole.size() - files[f].last_padding;
    for (std::size_t length = 0; length <= whole.size(); ++length) {
      // A copy of exactly this length, so that a read past it is caught.
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + length);
      RgbaImage image;
      messages::Message reason;
      const bool read = Read(cut, &image, &reason);
      EXPECT_EQ(read, length >= needed)
          << "file " << f << " cut to " << length << ": " << messages::Text(reason);
      if (!read) {
        EXPECT_FALSE(messages::Text(reason).empty()) << "file " << f << " cut to " << length;
      }
    }
  }
}

TEST(BmpReader, RefusesCorruptHeaders) {
  const auto sound = [] {
    return testpic::Bmp{.width = 2, .height = 2, .bits = 24, .pixels = std::vector<uint8_t>(16, 0)};
  };
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"not BM", [](auto& f) { f[0] = 'X'; }, "not a BMP file"},
      {"header of 64 bytes", [](auto& f) { testpic::Put32(f, 14, 64); },
       "unsupported BMP header of 64 bytes"},
      {"header larger than the file", [](auto& f) { testpic::Put32(f, 14, 124); },
       "truncated BMP file"},
      {"width 0", [](auto& f) { testpic::Put32(f, 18, 0); },
       "corrupt BMP header (picture of 0 x 2 pixels)"},
      {"negative width", [](auto& f) { testpic::Put32(f, 18, 0xFFFFFFFE); },
       "corrupt BMP header (picture of -2 x 2 pixels)"},
      {"height 0", [](auto& f) { testpic::Put32(f, 22, 0); },
       "corrupt BMP header (picture of 2 x 0 pixels)"},
      {"3 bits", [](auto& f) { testpic::Put16(f, 28, 3); }, "unsupported BMP of 3 bits a pixel"},
      {"RLE8 at 24 bits", [](auto& f) { testpic::Put32(f, 30, 1); },
       "corrupt BMP header (RLE8 at 24 bits a pixel)"},
      {"RLE4 at 24 bits", [](auto& f) { testpic::Put32(f, 30, 2); },
       "corrupt BMP header (RLE4 at 24 bits a pixel)"},
      {"bitfields at 24 bits", [](auto& f) { testpic::Put32(f, 30, 3); },
       "corrupt BMP header (colour masks at 24 bits a pixel)"},
      {"JPEG inside", [](auto& f) { testpic::Put32(f, 30, 4); },
       "unsupported BMP holding a JPEG or PNG picture"},
      {"compression 9", [](auto& f) { testpic::Put32(f, 30, 9); }, "unsupported BMP compression 9"},
      {"pixels inside the header", [](auto& f) { testpic::Put32(f, 10, 20); },
       "corrupt BMP header (pixels at byte 20, inside the headers)"},
      {"pixels past the end", [](auto& f) { testpic::Put32(f, 10, 1000); }, "truncated BMP file"},
      {"height INT32_MIN", [](auto& f) { testpic::Put32(f, 22, 0x80000000); },
       "picture of 2 x 2147483648 pixels is larger than 16384 x 16384"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = testpic::Write(sound());
    c.damage(file);
    RgbaImage image;
    messages::Message reason;
    EXPECT_FALSE(Read(file, &image, &reason)) << c.name;
    EXPECT_EQ(messages::Text(reason), c.reason) << c.name;
  }
  // A mask whose bits are not one run.
  testpic::Bmp b{.width = 1,
                 .height = 1,
                 .bits = 16,
                 .compression = 3,
                 .masks = {0xF00F, 0x07E0, 0x001F, 0},
                 .pixels = {0, 0, 0, 0}};
  RgbaImage image;
  messages::Message reason;
  EXPECT_FALSE(Read(testpic::Write(b), &image, &reason));
  EXPECT_EQ(messages::Text(reason), "corrupt BMP colour mask");
}

// The size is refused from the header: these files hold no pixels at all,
// so a reader that looked further would say "truncated" instead.
TEST(BmpReader, RefusesPicturesOverTheLimitFromTheHeader) {
  struct Case {
    int32_t width, height;
    PixelLimit limit;
    const char* reason;
  };
  const Case cases[] = {
      {16385, 1, {}, "picture of 16385 x 1 pixels is larger than 16384 x 16384"},
      {1, -16385, {}, "picture of 1 x 16385 pixels is larger than 16384 x 16384"},
      {10000, 10001, {}, "picture of 10000 x 10001 pixels is larger than 100000000 pixels"},
      {100,
       100,
       {.max_side = 64, .max_pixels = 100000},
       "picture of 100 x 100 pixels is larger than 64 x 64"},
      {60,
       60,
       {.max_side = 64, .max_pixels = 3000},
       "picture of 60 x 60 pixels is larger than 3000 pixels"},
  };
  for (const Case& c : cases) {
    for (uint32_t compression : {0u, 1u}) {  // RLE too: its stream may be tiny
      testpic::Bmp b{.width = c.width,
                     .height = c.height,
                     .bits = 8,
                     .compression = compression,
                     .palette = {0}};
      RgbaImage image;
      messages::Message reason;
      EXPECT_FALSE(Read(testpic::Write(b), &image, &reason, c.limit)) << c.reason;
      EXPECT_EQ(messages::Text(reason), c.reason);
      EXPECT_TRUE(image.rgba.empty());
    }
  }
  // At the limit itself, the size is fine and the missing pixels are what
  // is wrong.
  testpic::Bmp b{.width = 16384, .height = 1, .bits = 8, .palette = {0}};
  RgbaImage image;
  messages::Message reason;
  EXPECT_FALSE(Read(testpic::Write(b), &image, &reason));
  EXPECT_EQ(messages::Text(reason), "truncated BMP file");
}

TEST(BmpReader, RleStreamWithoutEndGivesAReason) {
  // The rows stop before the last one is reached, with no end of bitmap.
  testpic::Bmp b{.width = 2,
                 .height = 3,
                 .bits = 8,
                 .compression = 1,
                 .palette = {0, 1},
                 .pixels = {2, 1, 0, 0}};
  RgbaImage image;
  messages::Message reason;
  EXPECT_FALSE(Read(testpic::Write(b), &image, &reason));
  EXPECT_EQ(messages::Text(reason), "truncated BMP file");
}

}  // namespace
