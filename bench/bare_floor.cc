// mugbench_floor: the least I/O that an import run over DIR must do, for
// timing the tool against it. It reads every bitmap DIR/mug_3bit/0001.bmp to
// 0783.bmp with one unbuffered request of up to 3,000 bytes, reads the bank
// DIR/mugstore.s5 whole, and replaces DIR/floor.s5 (which must exist) by
// the bank's bytes with the same atomic, flushed save as the tool.
//
//   mugbench_floor DIR
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bank/bank_format.h"
#include "platform/platform.h"

namespace {

// Reads up to size bytes of the file at path into buffer, with no stream
// buffer in between. Returns how many, or -1 when it cannot be opened.
long ReadUnbuffered(const std::string& path, uint8_t* buffer, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return -1;
  std::setvbuf(file, nullptr, _IONBF, 0);
  const std::size_t read = std::fread(buffer, 1, size, file);
  std::fclose(file);
  return static_cast<long>(read);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mugbench_floor DIR\n");
    return 2;
  }
  const std::string folder = argv[1];
  uint8_t head[3000];
  long total = 0;
  for (int n = 1; n <= kFaceCount; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/mug_3bit/%04d.bmp", n);
    const long read = ReadUnbuffered(folder + name, head, sizeof head);
    if (read < 0) return 1;
    total += read;
  }
  std::vector<uint8_t> bank(kBankSize);
  if (ReadUnbuffered(folder + "/mugstore.s5", bank.data(), bank.size()) !=
      static_cast<long>(kBankSize)) {
    return 1;
  }
  if (!platform::ReplaceFileAtomically((folder + "/floor.s5").c_str(), bank.data(), bank.size())) {
    return 1;
  }
  return total > 0 ? 0 : 1;
}
