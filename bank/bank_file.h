// Reading the bank file with its load rules, without the console: shared by
// LoadBank and the companion programs.
#pragma once

#include <cstdint>

#include "bank/bank_format.h"

/// Reads the first kBankSize bytes of the bank file at path into image; the
/// bytes the file does not supply keep what image held. Returns kResultOk,
/// kErrBankNotOpened (it cannot be opened, or is a folder, a FIFO or a device) or
/// kErrBankRefusedLength (the file is exactly 339,854 bytes long; image has
/// then been read all the same). Whether the file exists at all is the
/// caller's test (platform::EntryExists).
int32_t ReadBankFile(const char* path, uint8_t image[kBankSize]);
