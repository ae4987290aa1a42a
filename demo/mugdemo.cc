// mugdemo: lays out a demo folder for mugimport (an empty bank and a few
// drawn faces) and tells afterwards which faces of the bank changed.
//
//   mugdemo layout DIR          writes DIR/mugstore.s5 and DIR/mug_3bit/
//   mugdemo changes OLD NEW     lists the faces in which two banks differ
//   mugdemo show BANK N         draws face N of a bank as text, a digit a colour
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bank/bank_format.h"
#include "facefiles/face_files.h"
#include "intake/face_bitmap.h"
#include "intake/plane_codec.h"

namespace {

constexpr int kDemoFaces[] = {1, 2, 3, 7, 42, 783};

// A face in the eight colours: background, head, hair, eyes and mouth,
// varied by the face number.
void DrawFace(int face_number, uint8_t pixel_area[kPixelAreaSize]) {
  const int background = 1 + face_number % 3;  // blue, red or magenta
  const int skin = face_number % 2 ? 6 : 7;    // yellow or white
  const int hair = face_number % 4 == 0 ? 0 : 4 + face_number % 2;
  std::memset(pixel_area, 0, kPixelAreaSize);
  for (int y = 0; y < kFaceHeight; ++y) {
    for (int x = 0; x < kFaceWidth; ++x) {
      const int dx = x - 32, dy = y - 42;
      int colour = background;
      if (dx * dx * 36 + dy * dy * 16 < 36 * 16 * 16 * 3) colour = skin;  // head
      if (colour == skin && y < 26) colour = hair;
      if ((x - 22) * (x - 22) + (y - 38) * (y - 38) < 12) colour = 0;  // eyes
      if ((x - 42) * (x - 42) + (y - 38) * (y - 38) < 12) colour = 0;
      if (y >= 56 && y <= 58 && x >= 24 && x <= 40) colour = background == 2 ? 1 : 2;  // mouth
      // Bottom row first, left pixel in the high nibble.
      uint8_t& byte = pixel_area[(kFaceHeight - 1 - y) * kPixelRowBytes + x / 2];
      byte |= static_cast<uint8_t>(x % 2 ? colour : colour << 4);
    }
  }
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

int Layout(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "mug_3bit");
  if (!WriteFile(folder / "mugstore.s5", {})) return 1;
  for (int n : kDemoFaces) {
    uint8_t pixel_area[kPixelAreaSize];
    DrawFace(n, pixel_area);
    const std::string name = FaceBitmapName(n);
    if (!WriteFile(folder / "mug_3bit" / name, EncodeFaceBitmap(pixel_area))) return 1;
  }
  return 0;
}

// The bank as the importer sees it: what the file holds, then 0xFF.
std::vector<uint8_t> ReadBank(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bank((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bank.resize(kBankSize, kBankFill);
  return bank;
}

int Changes(const char* before_path, const char* after_path) {
  const std::vector<uint8_t> before = ReadBank(before_path);
  const std::vector<uint8_t> after = ReadBank(after_path);
  int changed = 0;
  for (int n = 1; n <= kFaceCount; ++n) {
    if (std::memcmp(before.data() + SlotOffset(n), after.data() + SlotOffset(n), kSlotSize)) {
      std::printf("face %d changed (bytes %zu to %zu)\n", n, SlotOffset(n),
                  SlotOffset(n) + kSlotSize - 1);
      ++changed;
    }
  }
  std::printf("%d of %d faces changed\n", changed, kFaceCount);
  return 0;
}

// Every other row and column, so that a face fits a terminal.
int Show(const char* bank_path, int face_number) {
  if (face_number < 1 || face_number > kFaceCount) return 2;
  const std::vector<uint8_t> bank = ReadBank(bank_path);
  const uint8_t* slot = bank.data() + SlotOffset(face_number);
  std::printf("face %d, one digit per colour index (every other pixel):\n", face_number);
  for (int y = 0; y < kFaceHeight; y += 2) {
    for (int x = 0; x < kFaceWidth; x += 2) std::putchar('0' + SlotPixel(slot, x, y));
    std::putchar('\n');
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "layout") == 0) return Layout(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "changes") == 0) return Changes(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "show") == 0) return Show(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr, "usage: mugdemo layout DIR | changes OLD NEW | show BANK N\n");
  return 2;
}
