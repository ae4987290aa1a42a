// The PNG chunk reader, on files put together chunk by chunk here.
#include "formats/png_chunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Grows bytes by n and copies from into the new room (rather than insert,
// which GCC 12 at -O3 wrongly takes for a write past the end).
void Append(Bytes& bytes, const uint8_t* from, std::size_t n) {
  const std::size_t at = bytes.size();
  bytes.resize(at + n);
  std::copy(from, from + n, bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

void Append(Bytes& bytes, const Bytes& more) { Append(bytes, more.data(), more.size()); }

void Put32(Bytes& bytes, uint32_t value) {
  const uint8_t big[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  Append(bytes, big, sizeof big);
}

// A chunk of this type and data, with its CRC (wrong when asked).
Bytes Chunk(const char* type, const Bytes& data, bool bad_crc = false) {
  Bytes chunk;
  Put32(chunk, static_cast<uint32_t>(data.size()));
  Append(chunk, reinterpret_cast<const uint8_t*>(type), 4);
  Append(chunk, data);
  Put32(chunk, PngCrc(chunk.data() + 4, chunk.size() - 4) ^ (bad_crc ? 1u : 0u));
  return chunk;
}

Bytes Ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour, uint8_t interlace) {
  Bytes data;
  Put32(data, width);
  Put32(data, height);
  const uint8_t rest[] = {depth, colour, 0, 0, interlace};
  Append(data, rest, sizeof rest);
  return data;
}

Bytes Png(const std::vector<Bytes>& chunks) {
  Bytes file(kPngSignature, kPngSignature + sizeof kPngSignature);
  for (const Bytes& chunk : chunks) Append(file, chunk);
  return file;
}

Bytes Gama(uint32_t value) {
  Bytes data;
  Put32(data, value);
  return data;
}

TEST(PngChunks, CrcIsTheOneOfTheStandard) {
  // The CRC-32 of "IEND" with no data, as every PNG file ends.
  const uint8_t iend[] = {'I', 'E', 'N', 'D'};
  EXPECT_EQ(0xAE426082u, PngCrc(iend, sizeof iend));
  const std::string check = "123456789";  // the check value of CRC-32
  EXPECT_EQ(0xCBF43926u, PngCrc(reinterpret_cast<const uint8_t*>(check.data()), check.size()));
}

TEST(PngChunks, ReadsTheHeaderAndTheGammaBeforeThePixels) {
  const Bytes file = Png({Chunk("IHDR", Ihdr(70000, 3, 16, 6, 1)), Chunk("gAMA", Gama(100000)),
                          Chunk("IDAT", {1, 2}), Chunk("sRGB", {0})});
  const PngHeader header = ReadPngHeader(file.data(), file.size());
  ASSERT_TRUE(header.sized);
  EXPECT_EQ(70000, header.width);
  EXPECT_EQ(3, header.height);
  EXPECT_EQ(16, header.bit_depth);
  EXPECT_EQ(6, header.colour_type);
  EXPECT_EQ(1, header.interlace);
  EXPECT_EQ(100000u, header.gamma);
  EXPECT_FALSE(header.srgb) << "an sRGB chunk after the pixels does not count";
  // Without the chunks, the header alone.
  const PngHeader bare = ReadPngHeader(file.data(), file.size(), /*chunks=*/false);
  EXPECT_TRUE(bare.sized);
  EXPECT_EQ(0u, bare.gamma);
}

TEST(PngChunks, UnsoundChunksAreNoChunks) {
  struct Case {
    const char* what;
    Bytes file;
    bool sized;
    uint32_t gamma;
  };
  const Bytes ihdr = Chunk("IHDR", Ihdr(5, 6, 8, 2, 0));
  Bytes long_ihdr_data = Ihdr(5, 6, 8, 2, 0);
  Append(long_ihdr_data, Bytes{0});
  const Case cases[] = {
      {"no chunk", Png({}), false, 0},
      {"IHDR with a wrong CRC", Png({Chunk("IHDR", Ihdr(5, 6, 8, 2, 0), true)}), false, 0},
      {"IHDR of 14 bytes", Png({Chunk("IHDR", long_ihdr_data)}), false, 0},
      {"another chunk first", Png({Chunk("gAMA", Gama(1)), ihdr}), false, 0},
      {"gAMA with a wrong CRC", Png({ihdr, Chunk("gAMA", Gama(50000), true)}), true, 0},
      {"gAMA of 5 bytes", Png({ihdr, Chunk("gAMA", {0, 0, 1, 0, 0})}), true, 0},
      {"gAMA after IDAT", Png({ihdr, Chunk("IDAT", {}), Chunk("gAMA", Gama(50000))}), true, 0},
      {"gAMA behind a chunk cut short",
       [&] {
         Bytes file = Png({ihdr, Chunk("tEXt", Bytes(40, 'a')), Chunk("gAMA", Gama(50000))});
         file[8 + 25 + 3] = 200;  // tEXt's length now runs past the end
         return file;
       }(),
       true, 0},
      {"a sound gAMA", Png({ihdr, Chunk("tEXt", {'a'}), Chunk("gAMA", Gama(50000))}), true, 50000},
  };
  for (const Case& c : cases) {
    const PngHeader header = ReadPngHeader(c.file.data(), c.file.size());
    EXPECT_EQ(c.sized, header.sized) << c.what;
    EXPECT_EQ(c.gamma, header.gamma) << c.what;
  }
}

TEST(PngChunks, EveryShorterFileIsReadWithinItsBytes) {
  // Each cut leaves the reader its bytes alone (the sanitizers watch), and
  // the header is known once the whole IHDR chunk is there.
  const Bytes file = Png({Chunk("IHDR", Ihdr(5, 6, 8, 2, 0)), Chunk("gAMA", Gama(50000))});
  for (std::size_t size = 0; size <= file.size(); ++size) {
    const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
    const PngHeader header = ReadPngHeader(cut.data(), cut.size());
    EXPECT_EQ(size >= 33, header.sized) << size << " bytes";
    EXPECT_EQ(size == file.size() ? 50000u : 0u, header.gamma) << size << " bytes";
  }
}

TEST(PngChunks, GammaIsCorrectedAsLibpngCorrectsIt) {
  struct Case {
    uint32_t gamma;
    bool srgb;
    double exponent;
  };
  const Case cases[] = {
      {0, false, 0},             // no gAMA: sRGB
      {45455, false, 0},         // 1 / 2.2: within libpng's threshold of sRGB
      {43200, false, 0},         // 0.432 x 2.2 = 0.9504: still within
      {43000, false, 1.05708},   // 0.946: corrected
      {100000, false, 0.45455},  // linear samples
      {100000, true, 0},         // an sRGB chunk wins
  };
  for (const Case& c : cases) {
    PngHeader header;
    header.sized = true;
    header.gamma = c.gamma;
    header.srgb = c.srgb;
    EXPECT_NEAR(c.exponent, PngGammaExponent(header), 1e-9) << c.gamma;
  }
}

TEST(PngChunks, TellsTheSignatureAsFarAsThereAreBytes) {
  const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0};
  EXPECT_TRUE(StartsLikePng(png, sizeof png));
  EXPECT_TRUE(StartsLikePng(png, 3));
  const uint8_t other[] = {0x89, 'P', 'N', 'X'};
  EXPECT_FALSE(StartsLikePng(other, sizeof other));
}

}  // namespace
