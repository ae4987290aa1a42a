// make_fuzz_seeds: writes the fuzz targets' seed corpora, so that no binary
// input is kept in the repository.
//
//   make_fuzz_seeds DIR    writes DIR/bitmap/*.bmp, DIR/bank/*.s5 and
//                          DIR/studio/*.txt
//
// The bitmaps are sound ones and each kind of broken one; the banks are the
// lengths around which the load rules change; the studio's are requests to
// each part of its API, as fuzz_studio reads them.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bank_lengths.h"
#include "bmp_writer.h"

namespace {

namespace fs = std::filesystem;

bool Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<uint8_t> Prefix(std::vector<uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

testbmp::Bitmap Sound(uint32_t seed) {
  testbmp::Bitmap b;
  b.pixels = testbmp::RandomArea(seed);
  return b;
}

std::vector<uint8_t> WithOffBits(uint32_t off_bits, std::size_t size) {
  testbmp::Bitmap b = Sound(7);
  b.file_size = size;
  std::vector<uint8_t> file = testbmp::Write(b);
  testpic::Put32(file, 10, off_bits);
  return file;
}

struct Seed {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<Seed> BitmapSeeds() {
  std::vector<Seed> seeds;
  const auto add = [&](const std::string& name, const testbmp::Bitmap& b) {
    seeds.push_back({name, testbmp::Write(b)});
  };
  add("sound-random", Sound(1));
  testbmp::Bitmap b;
  add("sound-zero", b);
  b.pixels.assign(testbmp::kAreaSize, 0x77);
  add("sound-seven", b);
  b = Sound(2);
  b.off_bits = 440;
  b.file_size = 3000;
  add("sound-offset-440", b);
  b.file_size = 4000;
  add("sound-offset-440-long", b);

  // Wrong width or height.
  const int32_t sizes[][2] = {{64, -80}, {80, 64}, {64, 81}, {128, 80}, {32, 80}};
  for (const auto& size : sizes) {
    b = Sound(3);
    b.width = size[0];
    b.height = size[1];
    add("size-" + std::to_string(size[0]) + "x" + std::to_string(size[1]), b);
  }

  // A 24-bit picture: the pixel array at offset 54.
  b = Sound(4);
  b.bits = 24;
  b.off_bits = 54;
  b.pixels.resize(64 * 80 * 3);
  for (std::size_t i = 0; i < b.pixels.size(); ++i) b.pixels[i] = static_cast<uint8_t>(i * 13);
  add("depth-24", b);

  // A colour index of 8 or more: high nibble, low nibble, first converted.
  const std::size_t positions[][2] = {{1000, 0x87}, {1000, 0x78}, {2528, 0x80}, {0, 0x0F}};
  for (const auto& position : positions) {
    b = Sound(5);
    b.pixels[position[0]] = static_cast<uint8_t>(position[1]);
    add("colour-at-" + std::to_string(position[0]), b);
  }

  // Too short: for the header fields, or for the pixel array.
  const std::vector<uint8_t> sound = testbmp::Write(Sound(6));
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{25}, std::size_t{26},
                           std::size_t{118}, sound.size() - 1}) {
    seeds.push_back({"short", Prefix(sound, size)});
  }
  // A pixel array that does not end within the first 3,000 bytes.
  seeds.push_back({"offset-441", WithOffBits(441, 3100)});
  seeds.push_back({"offset-ffffffff", WithOffBits(0xFFFFFFFFu, 3000)});
  seeds.push_back({"offset-fffff600", WithOffBits(0xFFFFF600u, 3000)});
  return seeds;
}

// A bank file as fuzz_bank reads its input: the length in 4 bytes,
// little-endian, then the file's first bytes (here 64 of them, or fewer
// for a shorter file); inputs under 4 bytes are the file itself.
std::vector<Seed> BankSeeds() {
  std::vector<Seed> seeds;
  seeds.push_back({"literal", {}});
  seeds.push_back({"literal", {0x5A, 0xA5, 0xFF}});
  for (const std::size_t whole : testbank::kBankLengths) {
    const auto length = static_cast<uint32_t>(whole);
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                  static_cast<uint8_t>(length >> 16),
                                  static_cast<uint8_t>(length >> 24)};
    uint32_t state = length;
    for (uint32_t i = 0; i < std::min(length, 64u); ++i) {
      state = state * 1664525u + 1013904223u;
      bytes.push_back(static_cast<uint8_t>(state >> 24));
    }
    seeds.push_back({"length", bytes});
  }
  return seeds;
}

// Requests as fuzz_studio reads them: "METHOD TARGET", fields, an empty
// line, the body; requests apart by a line "--".
std::vector<Seed> StudioSeeds() {
  const auto text = [](const std::string& request) {
    return std::vector<uint8_t>(request.begin(), request.end());
  };
  const std::string face(5120, '\x03');
  const std::string bitmap = [] {
    const std::vector<uint8_t> bytes = testbmp::SoundBitmap(3);
    return std::string(bytes.begin(), bytes.end());
  }();
  return {
      {"bank", text("GET /api/bank\n\n")},
      {"settings", text("GET /api/settings\n\n")},
      {"slots", text("GET /api/slots?of=saved\n\n")},
      {"face", text("GET /api/faces/7\n\n--\nGET /api/faces/7.bmp\n\n")},
      {"put", text("PUT /api/faces/12\nversion: 1\n\n" + face +
                   "\n--\nPUT /api/faces/12\nversion: 1\n\n" + face)},
      {"save",
       text("PUT /api/faces/3\n\n" + face + "\n--\nPOST /api/save\n\n--\nPOST /api/reload\n\n")},
      {"save-as", text("POST /api/save-as\n\n{\"name\": \"copy.s5\"}")},
      {"zip", text("GET /api/faces.zip?faces=1,5,9-12\n\n")},
      {"sheet", text("GET /api/sheet.png\n\n")},
      {"other", text("POST /api/other?name=b%20s5\n\n" + face +
                     "\n--\nGET /api/slots?of=other\n\n--\nDELETE /api/other\n\n")},
      {"picture", text("POST /api/picture\n\n" + bitmap +
                       "\n--\nPOST /api/preview\n\n{\"id\": 1, \"dither\": \"none\"}\n--\nGET "
                       "/api/picture/view?id=1\n\n")},
      {"refused",
       text("GET /api/bank\nhost: example.com\n\n--\nPUT /api/faces/2\ntoken: x\n\n" + face)},
      {"page", text("GET /\n\n--\nPOST /index.html\n\n")},
  };
}

bool WriteAll(const fs::path& folder, const std::vector<Seed>& seeds, const char* extension) {
  fs::create_directories(folder);
  int number = 0;
  for (const Seed& seed : seeds) {
    char name[64];
    std::snprintf(name, sizeof name, "%02d-%s-%zu%s", ++number, seed.name.c_str(),
                  seed.bytes.size(), extension);
    if (!Write(folder / name, seed.bytes)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
    return 2;
  }
  const fs::path folder = argv[1];
  if (!WriteAll(folder / "bitmap", BitmapSeeds(), ".bmp") ||
      !WriteAll(folder / "bank", BankSeeds(), ".s5") ||
      !WriteAll(folder / "studio", StudioSeeds(), ".txt")) {
    std::fprintf(stderr, "make_fuzz_seeds: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
