// The bank read as the companion programs read it, with the messages they
// all give: a shorter file fills only the front of the image, whose other
// bytes are kBankFill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bank/bank_format.h"
#include "messages/messages.h"

namespace companion {

/// The image of the bank at path: kBankSize bytes, those the file does not
/// supply at kBankFill. Empty with the message that says why it cannot be
/// had ("the bank "PATH" does not exist", ... "cannot be read", ... "is
/// 339,854 bytes long, a length that is refused as no bank").
/// LoadBankImage into image, whose memory is used again when it has room
/// (kBankSize bytes afterwards); false with message as LoadBankImage.
bool ReadBankImage(const std::string& path, std::vector<uint8_t>* image,
                   messages::Message* message);
std::optional<std::vector<uint8_t>> LoadBankImage(const std::string& path,
                                                  messages::Message* message);

/// The same for a bank file's bytes in memory, named as the user knows the
/// file (name stands for PATH in the message): empty, with the message of
/// the refused length, for exactly 339,854 bytes.
std::optional<std::vector<uint8_t>> TakeBankImage(const uint8_t* bytes, std::size_t size,
                                                  const std::string& name,
                                                  messages::Message* message);

}  // namespace companion
