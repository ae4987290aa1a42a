// mugbench_save_floor: the floor of the studio's Save, the bank written with
// the same atomic, flushed save (WriteBankFile) and nothing else. Writes the
// bank at BANK over itself REPS times and prints each write's wall time in
// microseconds, one a line.
//
//   mugbench_save_floor BANK REPS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bank/bank_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mugbench_save_floor BANK REPS\n");
    return 2;
  }
  std::vector<uint8_t> bank(kBankSize, kBankFill);
  if (ReadBankFile(argv[1], bank.data()) != kResultOk) {
    std::fprintf(stderr, "mugbench_save_floor: cannot read %s\n", argv[1]);
    return 1;
  }
  for (int i = 0, reps = std::atoi(argv[2]); i < reps; ++i) {
    bank[0] = static_cast<uint8_t>(i);  // a new bank each time, as a Save writes
    const auto start = std::chrono::steady_clock::now();
    if (WriteBankFile(argv[1], bank.data()) != BankWrite::kWritten) return 1;
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("%lld\n", static_cast<long long>(
                              std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
  }
  return 0;
}
