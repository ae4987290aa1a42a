// What the end-to-end tests of the importer expect and lay out: the bank's
// sizes, the console's header and report lines, pseudo-random bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testimport {

inline constexpr std::size_t kSlot = 1920;
inline constexpr std::size_t kBank = 783 * kSlot;
/// Two empty lines and the bank's name: the start of every run.
inline const std::string kHeader = "\n\nmugstore.s5:\n";

inline std::vector<uint8_t> RandomBytes(std::size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = seed * 747796405u + 2891336453u;
  for (uint8_t& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

/// Face n's 1,920 bytes of a bank.
inline std::vector<uint8_t> Slot(const std::vector<uint8_t>& bank, int n) {
  return std::vector<uint8_t>(bank.begin() + (n - 1) * kSlot, bank.begin() + n * kSlot);
}

/// The report about face n's bitmap, with the line ends around it.
inline std::string Report(int n, const std::string& message) {
  char path[32];
  std::snprintf(path, sizeof path, ".\\mug_3bit\\%04d.bmp", n);
  return "\n" + std::string(path) + ":" + message + "\n";
}

}  // namespace testimport
