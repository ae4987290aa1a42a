// mugbench_folder: lays out the folder of a whole import run at full size,
// for timing the tools on it.
//
//   mugbench_folder DIR   writes DIR/mugstore.s5 (1,503,360 bytes) and
//                         DIR/mug_3bit/0001.bmp to 0783.bmp, every one of
//                         them valid, each face different
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bank/bank_format.h"
#include "facefiles/face_files.h"
#include "intake/face_bitmap.h"

namespace {

// xorshift32: a different, fixed stream of bytes for every seed.
class ByteStream {
 public:
  explicit ByteStream(uint32_t seed) : state_(seed * 2654435761u | 1u) {}
  uint8_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<uint8_t>(state_ >> 8);
  }

 private:
  uint32_t state_;
};

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

int Layout(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder / "mug_3bit", error);
  if (error) return 1;

  // An old bank with other content in every slot, so that the run replaces
  // all of them.
  std::vector<uint8_t> bank(kBankSize);
  ByteStream bank_bytes(0);
  for (uint8_t& byte : bank) byte = bank_bytes.Next();
  if (!WriteFile(folder / "mugstore.s5", bank)) return 1;

  for (int n = 1; n <= kFaceCount; ++n) {
    // Colour indices 0 to 7 in both nibbles of every byte.
    uint8_t pixel_area[kPixelAreaSize];
    ByteStream pixels(static_cast<uint32_t>(n));
    for (uint8_t& byte : pixel_area) byte = pixels.Next() & 0x77;
    const std::string name = FaceBitmapName(n);
    if (!WriteFile(folder / "mug_3bit" / name, EncodeFaceBitmap(pixel_area))) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mugbench_folder DIR\n");
    return 2;
  }
  return Layout(argv[1]);
}
