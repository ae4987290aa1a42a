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

/// Offset of face number n's slot (1 <= n <= 783) in the bank.
constexpr std::size_t SlotOffset(int32_t face_number) {
  return static_cast<std::size_t>(face_number - 1) * kSlotSize;
}
