// The bank file whole, in and out, with the bank's rules and without the
// console: the import run's LoadBank and SaveBank (bank/load_save.cc) and
// every other program read and write the bank through these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bank/bank_format.h"
#include "bank/result_codes.h"

/// Reads the first kBankSize bytes of the bank file at path into image; the
/// bytes the file does not supply keep what image held (a shorter bank
/// leaves the rest of a fresh image at kBankFill). Returns kResultOk,
/// kErrBankNotOpened (it cannot be opened, or is a folder, a FIFO or a
/// device) or kErrBankRefusedLength (the file is exactly 339,854 bytes long;
/// image has then been read all the same). When missing is given, it tells
/// whether there is no entry of that name at all: the existence test is
/// made only when the file cannot be opened.
int32_t ReadBankFile(const char* path, uint8_t image[kBankSize], bool* missing = nullptr);

/// The same rule for a bank file's bytes held in memory (one that the
/// studio's page sent): the first kBankSize of the size bytes go into
/// image, whose other bytes keep what they held. Returns kResultOk, or
/// kErrBankRefusedLength when size is exactly 339,854 (image has then been
/// filled all the same).
int32_t TakeBankBytes(const uint8_t* bytes, std::size_t size, uint8_t image[kBankSize]);

/// What WriteBankFile did.
enum class BankWrite {
  kWritten,   ///< the file holds the image now
  kMissing,   ///< there is no entry at path: nothing is written
  kReadOnly,  ///< the entry cannot be written over (platform::IsReadOnly)
  kFailed,    ///< the new bank could not be written whole: the old one is as it was
};

/// Replaces the bank file at path by the kBankSize bytes of image, whole or
/// not at all (platform::ReplaceFileAtomically: a new file beside it,
/// flushed, then put in its place; its permissions kept). Only an existing
/// bank that may be written over is replaced.
BankWrite WriteBankFile(const char* path, const uint8_t image[kBankSize]);
