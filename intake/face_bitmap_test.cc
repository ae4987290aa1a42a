/*
 * Checks the face bitmap encoder and checker against numbers written out by hand, so that a wrong
 * constant in the header cannot agree with itself. Random pixel areas go through EncodeFaceBitmap
 * and are compared with the file's fields, colour table and pixel bytes. Slots go through
 * EncodeSlotBitmap and come back through CheckFaceBitmap. The last test damages or shortens one
 * sound file and looks at both the result code and the output buffer.
 */
#include "intake/face_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bmp_writer.h"

namespace {

// Reads a little-endian number by starting at its highest byte: 76 0A 00 00 at offset 2 gives
// 0x0A76, which is 2678. The caller keeps at + bytes within the file, since operator[] checks
// nothing.
uint32_t Field(const std::vector<uint8_t>& file, std::size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | file[at + i];
  return value;
}

TEST(FaceBitmap, FillsInEveryHeaderField) {
  const std::vector<uint8_t> area = testbmp::RandomArea(7);
  const std::vector<uint8_t> file = EncodeFaceBitmap(area.data());
  // Fatal, because the reads below would run past the end of a shorter vector.
  ASSERT_EQ(2678u, file.size());
  EXPECT_EQ('B', file[0]);
  EXPECT_EQ('M', file[1]);
  struct Case {
    const char* field;
    std::size_t offset;
    int bytes;
    uint32_t value;
  };
  const Case cases[] = {
      {"bfSize", 2, 4, 2678},
      {"bfReserved1", 6, 2, 0},
      {"bfReserved2", 8, 2, 0},
      {"bfOffBits", 10, 4, 118},
      {"biSize", 14, 4, 40},
      {"biWidth", 18, 4, 64},
      {"biHeight (bottom row first)", 22, 4, 80},
      {"biPlanes", 26, 2, 1},
      {"biBitCount", 28, 2, 4},
      {"biCompression (BI_RGB)", 30, 4, 0},
      {"biSizeImage (80 rows of 32 bytes)", 34, 4, 2560},
      {"biXPelsPerMeter (72 dpi)", 38, 4, 2835},
      {"biYPelsPerMeter (72 dpi)", 42, 4, 2835},
      {"biClrUsed", 46, 4, 16},
      {"biClrImportant (all)", 50, 4, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, Field(file, c.offset, c.bytes)) << c.field;
}

TEST(FaceBitmap, CarriesTheDefaultColoursThenBlack) {
  // Blue, green, red, reserved, as a BMP colour table stores them.
  const uint8_t table[16][4] = {
      {0x00, 0x00, 0x00, 0}, {0xFF, 0x00, 0x00, 0}, {0x00, 0x00, 0xFF, 0}, {0xFF, 0x00, 0xFF, 0},
      {0x00, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0x00, 0}, {0x00, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0},
  };
  const std::vector<uint8_t> area(kPixelAreaSize, 0x12);
  const std::vector<uint8_t> file = EncodeFaceBitmap(area.data());
  ASSERT_EQ(2678u, file.size());
  // Only eight rows are initialised above; the language zero-fills the other eight, so entries 8
  // to 15 are expected black.
  for (int i = 0; i < 16; ++i) {
    for (int b = 0; b < 4; ++b) {
      EXPECT_EQ(table[i][b], file[54 + i * 4 + b]) << "entry " << i << " byte " << b;
    }
  }
  // Here red is the high byte, while the table stores blue first: index 1 is 0x0000FF here but FF
  // 00 00 there.
  const uint32_t named[8] = {0x000000, 0x0000FF, 0xFF0000, 0xFF00FF,
                             0x00FF00, 0x00FFFF, 0xFFFF00, 0xFFFFFF};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(named[i], DefaultColour(i)) << "index " << i;
}

TEST(FaceBitmap, StoresThePixelAreaAsItIs) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    const std::vector<uint8_t> area = testbmp::RandomArea(seed);
    const std::vector<uint8_t> file = EncodeFaceBitmap(area.data());
    ASSERT_EQ(2678u, file.size());
    EXPECT_EQ(area, std::vector<uint8_t>(file.begin() + 118, file.end())) << "seed " << seed;
  }
}

TEST(FaceBitmap, WritesASlotAsTheBitmapOfItsColourIndices) {
  // Each slot, read pixel by pixel from the slot's layout, must be the
  // bitmap's pixel array; and the check gives that area back.
  for (uint32_t seed : {4u, 5u}) {
    const std::vector<uint8_t> area = testbmp::RandomArea(seed);
    const std::vector<uint8_t> slot = testbmp::ExpectedSlot(area);
    const std::vector<uint8_t> file = EncodeSlotBitmap(slot.data());
    // Compares whole files, so header and colour table must match as well as the pixels.
    EXPECT_EQ(EncodeFaceBitmap(area.data()), file) << "seed " << seed;
    std::vector<uint8_t> checked(kPixelAreaSize);
    EXPECT_EQ(kResultOk, CheckFaceBitmap(file.data(), file.size(), checked.data()));
    EXPECT_EQ(area, checked) << "seed " << seed;
  }
}

TEST(FaceBitmap, CheckTakesNothingFromBehindTheFilesBytes) {
  const std::vector<uint8_t> sound = EncodeFaceBitmap(testbmp::RandomArea(6).data());
  // Returns a copy of the sound file with a 32-bit field overwritten, low byte first: -80 is
  // stored as B0 FF FF FF.
  const auto with = [&](std::size_t at, uint32_t value) {
    std::vector<uint8_t> file = sound;
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> 8 * i);
    return file;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::size_t length;
    int32_t result;
  };
  // The height ends at byte 25, so 26 bytes are the fewest that can be judged by size. An offset
  // of 440 fits exactly, as 440 + 2560 = 3000. In 32 bits, 0xFFFFFFFF + 2560 would wrap to 2559
  // and seem to fit.
  const Case cases[] = {
      {"sound", sound, sound.size(), kResultOk},
      {"too short for the height", sound, 25, kErrBrokenBitmap},
      {"just the header fields, a wrong size", with(18, 65), 26, kErrWrongWidthHeight},
      {"the fields, and no pixels", sound, 26, kErrBrokenBitmap},
      {"one pixel byte short", sound, sound.size() - 1, kErrBrokenBitmap},
      {"80 x 64", with(22, 64), sound.size(), kErrWrongWidthHeight},
      {"top-down", with(22, static_cast<uint32_t>(-80)), sound.size(), kErrWrongWidthHeight},
      {"pixels at the last possible offset", with(10, 440), 3000, kResultOk},
      {"pixels one past it", with(10, 441), 3000, kErrBrokenBitmap},
      {"an offset that would wrap", with(10, 0xFFFFFFFFu), sound.size(), kErrBrokenBitmap},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> head = c.file;
    // Grows only, with zeros, for the 3000-byte cases. In the short cases the sound bytes stay
    // behind c.length, so a check that read past its length would accept the file and fail here.
    head.resize(std::max(head.size(), c.length));
    std::vector<uint8_t> area(kPixelAreaSize, 0xAA);
    EXPECT_EQ(c.result, CheckFaceBitmap(head.data(), c.length, area.data())) << c.what;
    if (c.result != kResultOk) {
      EXPECT_EQ(std::vector<uint8_t>(kPixelAreaSize, 0xAA), area) << c.what << ": area untouched";
    }
  }
}

}  // namespace
