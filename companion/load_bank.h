// The bank read as the companion programs read it, with the messages they
// all give: a shorter file fills only the front of the image, whose other
// bytes keep their kBankFill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bank/bank_format.h"

namespace companion {

/// Reads the bank at path into image (kBankSize bytes, filled with
/// kBankFill by the caller). Returns false with the message that says why
/// it cannot ("the bank "PATH" does not exist", ... "cannot be read", ...
/// "is 339,854 bytes long, a length that is refused as no bank").
bool LoadBankImage(const std::string& path, uint8_t image[kBankSize], std::string* message);

/// The same for a bank file's bytes in memory, named as the user knows the
/// file (name stands for PATH in the message): false, with the message of
/// the refused length, for exactly 339,854 bytes. image may have been
/// written then too.
bool TakeBankImage(const uint8_t* bytes, std::size_t size, const std::string& name,
                   uint8_t image[kBankSize], std::string* message);

}  // namespace companion
