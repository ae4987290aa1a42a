// make_picture_seeds: writes fuzz_picture's seed corpus, so that no binary
// input is kept in the repository.
//
//   make_picture_seeds DIR [FILE...]
//
// writes small PNG and JPEG files (stb_image_write; JPEG also with each Exif
// orientation), BMP files of each kind (1, 4, 8, 16, 24 and 32 bits; BI_RGB,
// BI_BITFIELDS, RLE8 and RLE4; bottom-up and top-down) and every FILE given
// (pictures of kinds stb cannot write), each behind the one byte that
// chooses fuzz_picture's settings, cycling through them.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bank/bank_format.h"
#include "picture_bmp.h"

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

/// A face in blocks of the eight bank colours.
int FaceIndex(int x, int y) { return (x / 8 + y / 10) % 8; }

/// RGBA samples of a picture: pixel(x, y) gives 0xAARRGGBB.
template <typename Pixel>
Bytes Samples(int width, int height, int channels, Pixel pixel) {
  Bytes samples;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixel(x, y);
      const uint8_t all[4] = {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                              static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 24)};
      samples.insert(samples.end(), all, all + channels);
    }
  }
  return samples;
}

uint32_t Gradient(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(x * 5 % 256) << 16 |
         static_cast<uint32_t>(y * 3 % 256) << 8 | static_cast<uint32_t>((x + y) % 256);
}
uint32_t Face(int x, int y) { return 0xFF000000u | DefaultColour(FaceIndex(x, y)); }
uint32_t FaceWithHoles(int x, int y) { return (x + y) % 5 == 0 ? 0u : Face(x, y); }
uint32_t Translucent(int x, int y) {
  return (Gradient(x, y) & 0xFFFFFFu) | static_cast<uint32_t>(x * 9 % 256) << 24;
}

void Append(void* context, void* data, int size) {
  auto* bytes = static_cast<Bytes*>(context);
  bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

template <typename Pixel>
Bytes Png(int width, int height, int channels, Pixel pixel) {
  const Bytes samples = Samples(width, height, channels, pixel);
  Bytes file;
  stbi_write_png_to_func(Append, &file, width, height, channels, samples.data(), width * channels);
  return file;
}

template <typename Pixel>
Bytes Jpeg(int width, int height, int channels, Pixel pixel, int quality) {
  const Bytes samples = Samples(width, height, channels, pixel);
  Bytes file;
  stbi_write_jpg_to_func(Append, &file, width, height, channels, samples.data(), quality);
  return file;
}

/// A JPEG file with an Exif block (APP1, little-endian TIFF) whose one tag is
/// the orientation.
Bytes WithOrientation(Bytes jpeg, int orientation) {
  const Bytes app1 = {0xFF,
                      0xE1,
                      0x00,
                      0x22,
                      'E',
                      'x',
                      'i',
                      'f',
                      0,
                      0,  // marker, length 34
                      'I',
                      'I',
                      42,
                      0,
                      8,
                      0,
                      0,
                      0,  // TIFF header, IFD at 8
                      1,
                      0,  // one entry
                      0x12,
                      0x01,
                      3,
                      0,
                      1,
                      0,
                      0,
                      0,  // 0x0112 SHORT x 1
                      static_cast<uint8_t>(orientation),
                      0,
                      0,
                      0,  // the value
                      0,
                      0,
                      0,
                      0};  // no next IFD
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  return jpeg;
}

// ---- BMP

struct BmpForm {
  int width;
  int height;  // negative: top row first
  int bits;
  uint32_t compression;           // 0 BI_RGB, 1 RLE8, 2 RLE4, 3 BI_BITFIELDS
  std::vector<uint32_t> palette;  // 0xRRGGBB
  std::vector<uint32_t> masks;    // red, green, blue (and alpha), for BI_BITFIELDS
  uint32_t header_size = 40;      // 40, or 124 for a V5 header (masks inside)
};

/// The whole file, by the tests' bitmap writer: the headers and colour
/// table of form, then pixel_data as it is (rows already padded, or RLE
/// codes).
Bytes Bmp(const BmpForm& f, const Bytes& pixel_data) {
  testpic::Bmp b;
  b.width = f.width, b.height = f.height, b.bits = static_cast<uint16_t>(f.bits);
  b.compression = f.compression, b.header_size = f.header_size;
  b.palette = f.palette;
  b.colours_used = static_cast<uint32_t>(f.palette.size());
  for (std::size_t i = 0; i < f.masks.size() && i < b.masks.size(); ++i) b.masks[i] = f.masks[i];
  b.pixels = pixel_data;
  return testpic::Write(b);
}

using testpic::Rows;

/// RLE8 or RLE4 codes of a picture whose rows are runs of FaceIndex: each
/// run encoded, the first row in the file begun by an absolute stretch, the
/// last by a delta.
Bytes Rle(int width, int height, bool four_bits) {
  Bytes data;
  for (int y = height - 1; y >= 0; --y) {
    int x = 0;
    if (y == 0) {
      data.insert(data.end(), {0, 2, 3, 0});  // delta: 3 pixels right, skipped
      x = 3;
    } else if (y == height - 1) {
      // Absolute mode: 4 pixels as they are (a whole number of 16-bit words).
      data.insert(data.end(), {0, 4});
      if (four_bits) {
        data.insert(data.end(), {0x12, 0x34, 0, 0});
      } else {
        data.insert(data.end(), {1, 2, 3, 4});
      }
      x = 4;
    }
    while (x < width) {
      const int index = FaceIndex(x, y);
      int run = 0;
      while (x + run < width && FaceIndex(x + run, y) == index && run < 255) ++run;
      data.push_back(static_cast<uint8_t>(run));
      data.push_back(static_cast<uint8_t>(four_bits ? index << 4 | index : index));
      x += run;
    }
    if (y > 0) data.insert(data.end(), {0, 0});  // end of line
  }
  data.insert(data.end(), {0, 1});  // end of bitmap
  return data;
}

std::vector<uint32_t> BankPalette(bool reversed, std::size_t size) {
  std::vector<uint32_t> palette(size, 0x808080);
  for (int i = 0; i < 8; ++i) palette[reversed ? 7 - i : i] = DefaultColour(i);
  return palette;
}

std::vector<std::pair<std::string, Bytes>> BmpSeeds() {
  std::vector<std::pair<std::string, Bytes>> seeds;
  const auto face = [](int x, int y) { return static_cast<uint32_t>(FaceIndex(x, y)); };
  seeds.push_back({"bmp-1bit", Bmp({64, 80, 1, 0, {0xFFFFFF, 0x000000}, {}},
                                   Rows(64, 80, 1, false, [](int x, int y) {
                                     return static_cast<uint32_t>((x / 4 + y / 4) % 2);
                                   }))});
  seeds.push_back({"bmp-4bit-reordered", Bmp({64, 80, 4, 0, BankPalette(true, 16), {}},
                                             Rows(64, 80, 4, false, [](int x, int y) {
                                               return static_cast<uint32_t>(7 - FaceIndex(x, y));
                                             }))});
  std::vector<uint32_t> greys;
  for (uint32_t i = 0; i < 256; ++i) greys.push_back(i * 0x010101u);
  seeds.push_back(
      {"bmp-8bit", Bmp({50, 40, 8, 0, greys, {}}, Rows(50, 40, 8, false, [](int x, int y) {
                         return static_cast<uint32_t>((x * 5 + y * 3) % 256);
                       }))});
  seeds.push_back({"bmp-16bit-555",
                   Bmp({40, 30, 16, 0, {}, {}}, Rows(40, 30, 16, false, [](int x, int y) {
                         return static_cast<uint32_t>(x % 32 << 10 | y % 32 << 5 | (x + y) % 32);
                       }))});
  seeds.push_back(
      {"bmp-16bit-565-bitfields",
       Bmp({40, 30, 16, 3, {}, {0xF800, 0x07E0, 0x001F}}, Rows(40, 30, 16, false, [](int x, int y) {
             return static_cast<uint32_t>(x % 32 << 11 | y * 2 % 64 << 5 | (x + y) % 32);
           }))});
  seeds.push_back(
      {"bmp-24bit-face", Bmp({64, 80, 24, 0, {}, {}}, Rows(64, 80, 24, false, [](int x, int y) {
                               return DefaultColour(FaceIndex(x, y));
                             }))});
  seeds.push_back(
      {"bmp-24bit-top-down", Bmp({33, -17, 24, 0, {}, {}}, Rows(33, 17, 24, true, [](int x, int y) {
                                   return Gradient(x, y) & 0xFFFFFF;
                                 }))});
  seeds.push_back({"bmp-32bit", Bmp({20, 20, 32, 0, {}, {}}, Rows(20, 20, 32, false, Gradient))});
  seeds.push_back({"bmp-32bit-alpha-v5",
                   Bmp({20, 20, 32, 3, {}, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 124},
                       Rows(20, 20, 32, false, Translucent))});
  seeds.push_back(
      {"bmp-rle8", Bmp({64, 80, 8, 1, BankPalette(false, 256), {}}, Rle(64, 80, false))});
  seeds.push_back({"bmp-rle4", Bmp({64, 80, 4, 2, BankPalette(false, 16), {}}, Rle(64, 80, true))});
  seeds.push_back({"bmp-4bit-face",
                   Bmp({64, 80, 4, 0, BankPalette(false, 16), {}}, Rows(64, 80, 4, false, face))});
  return seeds;
}

std::vector<std::pair<std::string, Bytes>> CodecSeeds() {
  std::vector<std::pair<std::string, Bytes>> seeds;
  seeds.push_back({"png-face", Png(64, 80, 3, Face)});
  seeds.push_back({"png-face-holes", Png(64, 80, 4, FaceWithHoles)});
  seeds.push_back({"png-gradient", Png(100, 60, 3, Gradient)});
  seeds.push_back({"png-translucent", Png(30, 45, 4, Translucent)});
  seeds.push_back({"png-grey", Png(17, 33, 1, Gradient)});
  seeds.push_back({"png-1x1", Png(1, 1, 4, Gradient)});
  seeds.push_back({"png-wide", Png(300, 20, 3, Gradient)});
  seeds.push_back({"jpeg-face", Jpeg(64, 80, 3, Face, 95)});
  seeds.push_back({"jpeg-gradient", Jpeg(200, 150, 3, Gradient, 80)});
  seeds.push_back({"jpeg-grey", Jpeg(40, 30, 1, Gradient, 90)});
  for (int orientation = 1; orientation <= 8; ++orientation) {
    seeds.push_back({"jpeg-orientation-" + std::to_string(orientation),
                     WithOrientation(Jpeg(30, 20, 3, Gradient, 70), orientation)});
  }
  return seeds;
}

bool Write(const fs::path& path, uint8_t settings, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.put(static_cast<char>(settings));
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_picture_seeds DIR [FILE...]\n");
    return 2;
  }
  const fs::path folder = argv[1];
  fs::create_directories(folder);
  std::vector<std::pair<std::string, Bytes>> seeds = CodecSeeds();
  for (auto& seed : BmpSeeds()) seeds.push_back(std::move(seed));
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && !in) {
      std::fprintf(stderr, "make_picture_seeds: %s: cannot be read\n", argv[i]);
      return 1;
    }
    seeds.push_back({"file-" + fs::path(argv[i]).filename().string(), std::move(bytes)});
  }
  // Settings byte: the fits, dithers and backgrounds in turn, a crop on
  // every fourth seed.
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    const std::size_t settings = i * 13 % 72 + (i % 4 == 3 ? 72 * (1 + i / 4 % 3) : 0);
    if (!Write(folder / seeds[i].first, static_cast<uint8_t>(settings), seeds[i].second)) {
      std::fprintf(stderr, "make_picture_seeds: cannot write %s\n",
                   (folder / seeds[i].first).string().c_str());
      return 1;
    }
  }
  return 0;
}
