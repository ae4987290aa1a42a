#include "intake/plane_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bmp_writer.h"

namespace {

using Conversion = void (*)(const uint8_t*, uint8_t*);

/// Every form of the conversion built here, each held to the same
/// contract: ConvertPixelArea itself and each form it may be.
struct Form {
  const char* name;
  Conversion convert;
};
const Form kForms[] = {
    {"ConvertPixelArea", ConvertPixelArea},
    {"portable", ConvertPixelAreaPortable},
#if MUG_SSE2
    {"SSE2", ConvertPixelAreaSse2},
#endif
};

TEST(PlaneCodec, PacksTheWorkedExamples) {
  struct Case {
    int32_t idx[8];
    uint8_t bytes[3];
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, {0x00, 0x00, 0x00}},
      {{7, 7, 7, 7, 7, 7, 7, 7}, {0xFF, 0xFF, 0xFF}},
      {{0, 1, 2, 3, 4, 5, 6, 7}, {0x55, 0x33, 0x0F}},
      {{1, 0, 0, 0, 0, 0, 0, 0}, {0x80, 0x00, 0x00}},
      {{0, 0, 0, 0, 0, 0, 0, 1}, {0x01, 0x00, 0x00}},
      {{2, 0, 0, 0, 0, 0, 0, 4}, {0x00, 0x80, 0x01}},
      {{4, 2, 1, 0, 7, 6, 5, 3}, {0x2B, 0x4D, 0x8E}},
  };
  for (const Case& c : cases) {
    const uint32_t packed = PackPlaneGroup(c.idx);
    const uint32_t expected = c.bytes[0] | c.bytes[1] << 8 | c.bytes[2] << 16;
    EXPECT_EQ(expected, packed) << "first index " << c.idx[0] << ", last " << c.idx[7];
  }
}

TEST(PlaneCodec, RefusesIndicesAboveSevenAtAnyPosition) {
  for (int position = 0; position < 8; ++position) {
    for (int32_t bad : {8, 15}) {
      int32_t idx[8] = {7, 7, 7, 7, 7, 7, 7, 7};
      idx[position] = bad;
      try {
        PackPlaneGroup(idx);
        ADD_FAILURE() << bad << " at " << position << " was accepted";
      } catch (const char* message) {
        EXPECT_STREQ("ErrUsedColorPaletteOutOfRange!!", message);
      }
    }
  }
}

TEST(PlaneCodec, ConvertsRowsBottomUpAndNibblesHighFirst) {
  // Source row 79 (the top of the picture) is 01 23 45 67 repeated, every
  // other row 0x77; source row 0 (the bottom) is all zero.
  std::vector<uint8_t> area(kPixelAreaSize, 0x77);
  for (std::size_t j = 0; j < kPixelRowBytes; j += 4) {
    std::memcpy(&area[79 * kPixelRowBytes + j], "\x01\x23\x45\x67", 4);
  }
  std::memset(&area[0], 0, kPixelRowBytes);
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    uint8_t slot[kSlotSize];
    form.convert(area.data(), slot);
    const uint8_t group[3] = {0x55, 0x33, 0x0F};
    for (std::size_t i = 0; i < kSlotRowBytes; ++i) {
      EXPECT_EQ(group[i % 3], slot[i]) << "top row byte " << i;
      EXPECT_EQ(0, slot[kSlotSize - kSlotRowBytes + i]) << "bottom row byte " << i;
    }
    for (std::size_t i = kSlotRowBytes; i < kSlotSize - kSlotRowBytes; ++i) {
      ASSERT_EQ(0xFF, slot[i]) << "byte " << i;
    }
  }
}

TEST(PlaneCodec, ConvertsRandomAreasAsTheSlotLayoutDefines) {
  // The bytes behind the slot (the next face's, in a bank) stay as they were.
  constexpr std::size_t kBehind = 8;
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
      const std::vector<uint8_t> area = testbmp::RandomArea(seed);
      std::vector<uint8_t> slot(kSlotSize + kBehind, 0xAB);
      form.convert(area.data(), slot.data());
      EXPECT_EQ(std::vector<uint8_t>(kBehind, 0xAB),
                std::vector<uint8_t>(slot.begin() + kSlotSize, slot.end()))
          << "seed " << seed;
      slot.resize(kSlotSize);
      EXPECT_EQ(testbmp::ExpectedSlot(area), slot) << "seed " << seed;
    }
  }
}

TEST(PlaneCodec, EveryPixelOfEveryPlaneLandsOnItsOwnBit) {
  // One pixel of one colour on a background of another, at every position:
  // a bit taken from the wrong pixel, plane or group shows at once.
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    for (const int background : {0, 7}) {
      for (int pixel = 0; pixel < kFaceWidth * kFaceHeight; ++pixel) {
        const int colour = background == 0 ? 1 << (pixel % 3) : 7 ^ (1 << (pixel % 3));
        std::vector<uint8_t> area(kPixelAreaSize, static_cast<uint8_t>(background * 0x11));
        uint8_t& byte = area[pixel / 2];
        byte = pixel % 2 ? static_cast<uint8_t>((byte & 0xF0) | colour)
                         : static_cast<uint8_t>((byte & 0x0F) | colour << 4);
        std::vector<uint8_t> slot(kSlotSize, 0xAB);
        form.convert(area.data(), slot.data());
        ASSERT_EQ(testbmp::ExpectedSlot(area), slot) << "pixel " << pixel;
      }
    }
  }
}

TEST(PlaneCodec, RefusalStopsAtTheOffendingGroup) {
  // A bad index in the first byte converted (the start of the top row)
  // leaves the whole slot unwritten; one in the last group of the top row
  // leaves the groups before it written, and so does one in the middle of
  // a later row.
  struct Case {
    std::size_t byte;
    uint8_t value;
    std::size_t written;
  };
  const Case cases[] = {
      {79 * 32, 0x80, 0},       {79 * 32, 0x08, 0},           {79 * 32 + 3, 0x0F, 0},
      {79 * 32 + 28, 0x90, 21}, {78 * 32 + 13, 0x0C, 24 + 9}, {0, 0x08, kSlotSize - kSlotRowBytes},
  };
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    for (const Case& c : cases) {
      std::vector<uint8_t> area(kPixelAreaSize, 0x00);
      area[c.byte] = c.value;
      std::vector<uint8_t> slot(kSlotSize, 0xAB);
      EXPECT_THROW(form.convert(area.data(), slot.data()), const char*) << c.byte;
      for (std::size_t i = 0; i < kSlotSize; ++i) {
        ASSERT_EQ(i < c.written ? 0x00 : 0xAB, slot[i]) << "case byte " << c.byte << ", slot " << i;
      }
    }
  }
}

TEST(PlaneCodec, FirstBadIndexAtEveryPositionLeavesExactlyTheGroupsBeforeIt) {
  // A random face with one index above 7 (8 or 15, in the high or the low
  // nibble of any byte): the message, and the slot holds the converted
  // groups before the offending one, in conversion order, and nothing else.
  const std::vector<uint8_t> area = testbmp::RandomArea(3);
  const std::vector<uint8_t> full = testbmp::ExpectedSlot(area);
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    for (std::size_t at = 0; at < kPixelAreaSize; ++at) {
      // The nibble that is kept, and the bad index in the other one.
      const std::pair<uint8_t, uint8_t> nibbles[] = {
          {0x0F, 0x80}, {0x0F, 0xF0}, {0xF0, 0x08}, {0xF0, 0x0F}};
      for (const auto& [keep, bad] : nibbles) {
        std::vector<uint8_t> broken = area;
        broken[at] = static_cast<uint8_t>((broken[at] & keep) | bad);
        // Groups are converted top row (source row 79) first, left to right.
        const std::size_t row = at / kPixelRowBytes;
        const std::size_t group = at % kPixelRowBytes / 4;
        const std::size_t written = (79 - row) * kSlotRowBytes + group * kPlaneCount;
        std::vector<uint8_t> slot(kSlotSize, 0xAB);
        const char* message = nullptr;
        try {
          form.convert(broken.data(), slot.data());
        } catch (const char* thrown) {
          message = thrown;
        }
        ASSERT_NE(nullptr, message) << "byte " << at << " value " << int{bad};
        ASSERT_STREQ(kColourRangeMessage, message);
        for (std::size_t i = 0; i < kSlotSize; ++i) {
          ASSERT_EQ(i < written ? full[i] : 0xAB, slot[i])
              << "byte " << at << " value " << int{bad} << ", slot byte " << i;
        }
      }
    }
  }
}

TEST(PlaneCodec, TellsWhetherAnAreaCanBeRefused) {
  const std::vector<uint8_t> area = testbmp::RandomArea(4);
  EXPECT_TRUE(PixelAreaInRange(area.data()));
  EXPECT_TRUE(PixelAreaInRange(std::vector<uint8_t>(kPixelAreaSize, 0x77).data()));
  for (std::size_t at = 0; at < kPixelAreaSize; ++at) {
    for (const uint8_t bad : {0x80, 0x08}) {
      std::vector<uint8_t> broken = area;
      broken[at] |= bad;
      ASSERT_FALSE(PixelAreaInRange(broken.data())) << "byte " << at << " value " << int{bad};
    }
  }
}

TEST(PlaneCodec, DecodesWhatItPacks) {
  std::vector<uint8_t> slot(kSlotSize, 0xFF);
  EXPECT_EQ(7, SlotPixel(slot.data(), 0, 0));
  EXPECT_EQ(7, SlotPixel(slot.data(), 63, 79));
  slot[0] = 0x55;  // the group 0 1 2 3 4 5 6 7
  slot[1] = 0x33;
  slot[2] = 0x0F;
  for (int x = 0; x < 8; ++x) EXPECT_EQ(x, SlotPixel(slot.data(), x, 0));

  for (uint32_t seed = 1; seed <= 5; ++seed) {
    const std::vector<uint8_t> area = testbmp::RandomArea(seed);
    uint8_t packed[kSlotSize];
    ConvertPixelArea(area.data(), packed);
    std::vector<uint8_t> back(kPixelAreaSize);
    SlotToPixelArea(packed, back.data());
    EXPECT_EQ(area, back) << "seed " << seed;
  }

  // Any slot bytes at all: each pixel of the area, and each index, is the
  // slot's pixel.
  std::mt19937 random(11);
  for (int round = 0; round < 5; ++round) {
    for (uint8_t& byte : slot) byte = static_cast<uint8_t>(random());
    std::vector<uint8_t> area(kPixelAreaSize);
    SlotToPixelArea(slot.data(), area.data());
    std::vector<uint8_t> indices(kFaceWidth * kFaceHeight);
    SlotToIndices(slot.data(), indices.data());
    for (int y = 0; y < kFaceHeight; ++y) {
      for (int x = 0; x < kFaceWidth; ++x) {
        const uint8_t byte = area[(kFaceHeight - 1 - y) * kPixelRowBytes + x / 2];
        ASSERT_EQ(x % 2 == 0 ? byte >> 4 : byte & 0xF, SlotPixel(slot.data(), x, y))
            << x << "," << y << " round " << round;
        ASSERT_EQ(indices[y * kFaceWidth + x], SlotPixel(slot.data(), x, y))
            << x << "," << y << " round " << round;
      }
    }
  }
}

}  // namespace
