// Layout of the face bank file "mugstore.s5" and of its image in memory.
//
// The bank is 783 face slots of 1,920 bytes, no header, every value a byte:
//
//   offset 0          slot of face 1
//   offset 1,920      slot of face 2
//   ...
//   offset 782*1,920  slot of face 783          (1,503,360 bytes in all)
//
// A slot is a 64 x 80 picture, top row first; a row is 8 plane groups of 3
// bytes. Byte p of a group holds bit p of the colour index of its eight
// pixels, the leftmost pixel in bit 7.
#pragma once

#include <cstddef>
#include <cstdint>

/// The bank file's name, as the import tool finds it beside itself and the
/// companion programs look for it by default.
inline constexpr const char kBankFileName[] = "mugstore.s5";

inline constexpr int32_t kFaceCount = 783;
inline constexpr int kFaceWidth = 64;
inline constexpr int kFaceHeight = 80;
inline constexpr int kPlaneCount = 3;
inline constexpr int kPixelsPerGroup = 8;
/// 64 pixels / 8 pixels a group.
inline constexpr int kGroupsPerRow = kFaceWidth / kPixelsPerGroup;
/// 8 groups x 3 bytes.
inline constexpr std::size_t kSlotRowBytes = kGroupsPerRow * kPlaneCount;
/// 80 rows x 24 bytes.
inline constexpr std::size_t kSlotSize = kFaceHeight * kSlotRowBytes;
/// 783 slots x 1,920 bytes = 1,503,360.
inline constexpr std::size_t kBankSize = kFaceCount * kSlotSize;
/// A bank file of exactly this length is refused.
inline constexpr std::int64_t kRefusedBankLength = 339854;
/// The value of every byte of the image that the bank file does not supply.
inline constexpr std::uint8_t kBankFill = 0xFF;

/// The bank's eight colours. Each bit of a colour index turns one channel on
/// at full intensity: bit 0 blue, bit 1 red, bit 2 green. A face bitmap's
/// colour table starts with them, and every picture is mapped to them.
inline constexpr int kColourCount = 8;
inline constexpr int kBlueBit = 1;
inline constexpr int kRedBit = 2;
inline constexpr int kGreenBit = 4;

/// Whether channel c (0 red, 1 green, 2 blue) of colour index i is on.
constexpr bool ColourHasChannel(int index, int channel) {
  return (index & (channel == 0 ? kRedBit : channel == 1 ? kGreenBit : kBlueBit)) != 0;
}

/// The colour index whose channels are on where red, green and blue are.
constexpr int ColourIndexOf(bool red, bool green, bool blue) {
  return (red ? kRedBit : 0) | (green ? kGreenBit : 0) | (blue ? kBlueBit : 0);
}

/// The default colour of index i (0 to 7) as 0xRRGGBB.
constexpr uint32_t DefaultColour(int index) {
  return (ColourHasChannel(index, 0) ? 0xFF0000u : 0u) |
         (ColourHasChannel(index, 1) ? 0x00FF00u : 0u) |
         (ColourHasChannel(index, 2) ? 0x0000FFu : 0u);
}

/// Offset of face number n's slot (1 <= n <= 783) in the bank.
constexpr std::size_t SlotOffset(int32_t face_number) {
  return static_cast<std::size_t>(face_number - 1) * kSlotSize;
}
