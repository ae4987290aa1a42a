// mugbench_export_floor: the least I/O that an export run over DIR must do,
// for timing mugexport against it. It reads the bank DIR/mugstore.s5 whole
// with one request, then writes the 784 files of an export, each of its
// size (DIR/mug_3bit/0001.bmp to 0783.bmp of 2,678 bytes and
// DIR/mugstore.png of SHEET_BYTES bytes, filled from the bank's bytes),
// with the exporter's own atomic batch: every file under a temporary name,
// one flush of them all, then the renames.
//
//   mugbench_export_floor DIR SHEET_BYTES
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bank/bank_format.h"
#include "intake/face_bitmap.h"
#include "platform/platform.h"

namespace {

// size bytes taken from the bank, from offset on, round and round.
std::vector<uint8_t> BankBytes(const std::vector<uint8_t>& bank, std::size_t offset,
                               std::size_t size) {
  std::vector<uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = bank[(offset + i) % bank.size()];
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mugbench_export_floor DIR SHEET_BYTES\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::size_t sheet_bytes = std::strtoull(argv[2], nullptr, 10);

  std::vector<uint8_t> bank(kBankSize);
  std::FILE* file = std::fopen((folder + "/mugstore.s5").c_str(), "rb");
  if (file == nullptr) return 1;
  std::setvbuf(file, nullptr, _IONBF, 0);
  const std::size_t read = std::fread(bank.data(), 1, bank.size(), file);
  std::fclose(file);
  if (read != bank.size()) return 1;

  std::error_code error;
  std::filesystem::create_directories(folder + "/mug_3bit", error);
  if (error) return 1;
  platform::AtomicFileBatch batch;
  for (int n = 1; n <= kFaceCount; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/mug_3bit/%04d.bmp", n);
    const std::vector<uint8_t> bytes =
        BankBytes(bank, static_cast<std::size_t>(n - 1) * kSlotSize, kFaceBitmapSize);
    if (!batch.Add((folder + name).c_str(), bytes.data(), bytes.size())) return 1;
  }
  const std::vector<uint8_t> sheet = BankBytes(bank, 0, sheet_bytes);
  if (!batch.Add((folder + "/mugstore.png").c_str(), sheet.data(), sheet.size())) return 1;
  return batch.Commit() == static_cast<std::size_t>(kFaceCount) + 1 ? 0 : 1;
}
