// The import run's one working record: the whole bank image and every
// buffer of the run, as fixed-size arrays. Its operations are defined by the
// subsystem that owns them: LoadBank and SaveBank in bank/load_save.cc, the
// face intake in intake/face_intake.cc; the three build the import tool,
// over the libraries of those subsystems.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bank/bank_format.h"
#include "bank/result_codes.h"
#include "intake/face_bitmap.h"
#include "intake/plane_codec.h"

/// Where face n's bitmap is, relative to the executable's folder.
inline constexpr const char kBitmapPathTemplate[] = ".\\mug_3bit\\%04d.bmp";
/// At most this much of a bitmap file is read (kFaceBitmapHeadSize).
inline constexpr std::size_t kBitmapHeadSize = kFaceBitmapHeadSize;
/// Every text field: 31 characters and the terminating zero.
inline constexpr std::size_t kTextFieldSize = 32;

struct BankImporter {
  /// Fills bankImage with 0xFF and sets pathTemplate and bankFileName.
  explicit BankImporter(const char* bank_file_name);

  /// Prints the bank header and reads the bank file into bankImage.
  /// Returns 0, kErrBankNotOpened (-6) or kErrBankRefusedLength (-8).
  int32_t LoadBank();

  /// Replaces the bank file by bankImage, whole or not at all. Returns 0,
  /// kErrBankNotOpened (-6: missing or read-only) or kErrBankWriteFailed.
  int32_t SaveBank();

  /// Forms bitmapPath, prints a dot when it exists, and reads the head of
  /// the file into bitmapHead. Returns 0, kErrBitmapNotOpened or
  /// kErrFaceNumberOutOfRange.
  int32_t ReadFaceBitmap(int32_t face_number);

  /// Reads, checks and converts face n's bitmap into its slot. Returns 0
  /// (also after a colour-range report, which leaves the slot as it was),
  /// or the failure of ReadFaceBitmap, kErrWrongWidthHeight or
  /// kErrBrokenBitmap.
  int32_t ImportFace(int32_t face_number);

  /// Converts pixelArea into face n's slot. REQUIRES: 1 <= n <= 783.
  /// Throws kColourRangeMessage at the first colour index above 7.
  int32_t ConvertFace(int32_t face_number);

  char bitmapPath[kTextFieldSize];
  char pathTemplate[kTextFieldSize];
  uint8_t bitmapHead[kBitmapHeadSize];
  uint8_t pixelArea[kPixelAreaSize];
  uint8_t bankImage[kBankSize];
  char bankFileName[kTextFieldSize];
  /// How many bytes the current bitmap file put into bitmapHead; no header
  /// field or pixel is ever taken from behind them.
  std::size_t bitmapHeadLength;
};

/// One import run over the bank file of this name: load, import faces 1 to
/// 783, save. Prints nothing of its own.
void RunImport(const char* bank_file_name);
