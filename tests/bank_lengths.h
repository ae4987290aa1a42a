// The lengths of a bank file that the programs' load tells apart, for the
// tests of every program that reads a bank and for the fuzz seeds: none,
// a part of a slot, a slot, either side of the refused length and the
// refused length itself, either side of the bank's own length, and far
// beyond it. Every length but the refused one is taken: its first bytes
// fill the image, whose rest is 0xFF. The numbers are the file format's,
// written out, so that the end-to-end tests share them without the code's
// headers.
#pragma once

#include <cstddef>

namespace testbank {

inline constexpr std::size_t kSlotSize = 1920;
inline constexpr std::size_t kBankSize = 783 * kSlotSize;
inline constexpr std::size_t kRefusedLength = 339854;

inline constexpr std::size_t kBankLengths[] = {
    0,
    1,
    kSlotSize - 1,
    kSlotSize,
    kRefusedLength - 1,
    kRefusedLength,
    kRefusedLength + 1,
    kBankSize - 1,
    kBankSize,
    kBankSize + 1,
    2 * kBankSize + 5,
};

}  // namespace testbank
