// Result codes of the file operations. 0 is success, every failure a
// negative number; failures of files and formats are never exceptions.
#pragma once

#include <cstdint>

inline constexpr int32_t kResultOk = 0;
/// The bitmap is missing or cannot be opened for reading.
inline constexpr int32_t kErrBitmapNotOpened = -1;
/// The bitmap's width is not 64 or its height not 80.
inline constexpr int32_t kErrWrongWidthHeight = -2;
/// The face number lies outside 1 to 783.
inline constexpr int32_t kErrFaceNumberOutOfRange = -3;
/// The bitmap is too short for its header fields or its pixel array.
inline constexpr int32_t kErrBrokenBitmap = -4;
/// The bank file is missing or cannot be opened (or is read-only).
inline constexpr int32_t kErrBankNotOpened = -6;
/// Writing the new bank failed; the bank file keeps its old content.
inline constexpr int32_t kErrBankWriteFailed = -7;
/// The bank file has the refused length of 339,854 bytes.
inline constexpr int32_t kErrBankRefusedLength = -8;
