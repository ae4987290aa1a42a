// mugbench_floor: the least I/O that an import run over DIR must do, for
// timing the tool against it. It reads every bitmap DIR/mug_3bit/0001.bmp to
// 0783.bmp and the bank DIR/mugstore.s5 whole, each with one open, one look
// at its length, one read request (of up to 3,000 bytes, and of the bank's
// size) and one close: what reading a file of unknown length whole takes
// (without the look, a second read would have to find its end), and what
// the platform layer's ReadFileHead does, which the tool reads with. It
// then replaces DIR/floor.s5 (which must exist) by the bank's bytes with the same
// atomic, flushed save as the tool. Like the tool it works from DIR, with
// relative paths.
//
//   mugbench_floor DIR
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bank/bank_format.h"
#include "platform/platform.h"

namespace {

long ReadOnce(const std::string& path, uint8_t* buffer, std::size_t size) {
  const platform::FileHead head = platform::ReadFileHead(path.c_str(), buffer, size);
  return head.outcome == platform::FileHead::kRead ? static_cast<long>(head.bytes_read) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mugbench_floor DIR\n");
    return 2;
  }
  // Relative paths from DIR, as the tool's from its own folder: no longer
  // path to walk than the tool's.
  std::error_code error;
  std::filesystem::current_path(argv[1], error);
  if (error) return 1;
  uint8_t head[3000];
  long total = 0;
  for (int n = 1; n <= kFaceCount; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "mug_3bit/%04d.bmp", n);
    const long read = ReadOnce(name, head, sizeof head);
    if (read < 0) return 1;
    total += read;
  }
  std::vector<uint8_t> bank(kBankSize);
  if (ReadOnce("mugstore.s5", bank.data(), bank.size()) != static_cast<long>(kBankSize)) {
    return 1;
  }
  if (!platform::ReplaceFileAtomically("floor.s5", bank.data(), bank.size())) {
    return 1;
  }
  return total > 0 ? 0 : 1;
}
