/*
 * Reads a PNG's size, sample format and gamma straight from its chunks. ReadPngHeader returns an
 * empty header unless the leading IHDR holds up, then walks chunk by chunk; PngCrc, using a table
 * built at compile time, must confirm a chunk before its values are taken. PngGammaExponent works
 * from the header so filled.
 */
#include "formats/png_chunks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

uint32_t Big32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // 0u - (c & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied without a branch.
    for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    table[n] = c;
  }
  return table;
}();

// Signature (8), then IHDR: length (4), type (4), data (13), CRC (4).
constexpr std::size_t kIhdrEnd = 8 + 4 + 4 + 13 + 4;

}  // namespace

bool StartsLikePng(const uint8_t* bytes, std::size_t size) {
  return std::memcmp(bytes, kPngSignature, std::min(size, sizeof kPngSignature)) == 0;
}

uint32_t PngCrc(const uint8_t* bytes, std::size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

PngHeader ReadPngHeader(const uint8_t* bytes, std::size_t size, bool chunks) {
  PngHeader header;
  // The size test comes first because the fixed offsets after it reach up to byte 32.
  if (size < kIhdrEnd || Big32(bytes + 8) != 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0 ||
      PngCrc(bytes + 12, 4 + 13) != Big32(bytes + 29)) {
    return header;
  }
  header.sized = true;
  header.width = Big32(bytes + 16);
  header.height = Big32(bytes + 20);
  header.bit_depth = bytes[24];
  header.colour_type = bytes[25];
  header.interlace = bytes[28];
  if (!chunks) return header;
  for (std::size_t at = kIhdrEnd; at + 12 <= size;) {
    const uint32_t length = Big32(bytes + at);
    // Subtracting from size cannot wrap, as the loop condition leaves at least 12 bytes here.
    if (length > size - at - 12) break;
    const uint8_t* type = bytes + at + 4;
    if (std::memcmp(type, "IDAT", 4) == 0) break;
    const bool sound = PngCrc(type, 4 + length) == Big32(type + 4 + length);
    if (sound && std::memcmp(type, "gAMA", 4) == 0 && length == 4) header.gamma = Big32(type + 4);
    if (sound && std::memcmp(type, "sRGB", 4) == 0) header.srgb = true;
    at += 12 + length;
  }
  return header;
}

double PngGammaExponent(const PngHeader& header) {
  if (header.gamma == 0 || header.srgb) return 0;
  // As libpng: the correction in its fixed point (1/100000), rounded, and
  // applied only when the file's gamma times the screen's is off 1 by more
  // than 0.05.
  constexpr double kScreenGamma = 220000;
  // A gamma of 43000 gives 94600, below the band, so the next step yields 105708 * 1e-5 = 1.05708;
  // 43200 gives 95040 and returns 0.
  const double product = std::floor(header.gamma * kScreenGamma / 100000 + 0.5);
  if (product >= 95000 && product <= 105000) return 0;
  return std::floor(1e15 / header.gamma / kScreenGamma + 0.5) * 1e-5;
}
