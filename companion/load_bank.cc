/*
 * Gets a bank image from a path or from bytes in memory and turns a failure into a message for the
 * user. Both ways start from a full image of kBankFill, let the bank code write over it, and share
 * BankMessage for the result. The message is set only on failure.
 */
#include "companion/load_bank.h"

#include "bank/bank_file.h"
#include "companion/text.h"
#include "platform/platform.h"

namespace companion {
namespace {

/// The message of a result of ReadBankFile or TakeBankBytes other than
/// kResultOk.
messages::Message BankMessage(int32_t result, const std::string& name) {
  // Only the refused length has its own wording; other failures share the general one.
  return result == kErrBankRefusedLength ? msg::bank_refused_length(name)
                                         : msg::bank_cannot_be_read(name);
}

}  // namespace

bool ReadBankImage(const std::string& path, std::vector<uint8_t>* image,
                   messages::Message* message) {
  if (!platform::EntryExists(path.c_str())) {
    *message = msg::bank_missing(path);
    return false;
  }
  // Refilling the whole image clears what a reused vector held before, so a short file leaves no
  // bytes of an earlier bank behind it.
  image->assign(kBankSize, kBankFill);
  const int32_t result = ReadBankFile(path.c_str(), image->data());
  if (result == kResultOk) return true;
  *message = BankMessage(result, path);
  return false;
}

std::optional<std::vector<uint8_t>> LoadBankImage(const std::string& path,
                                                  messages::Message* message) {
  std::vector<uint8_t> image;
  if (!ReadBankImage(path, &image, message)) return std::nullopt;
  return image;
}

std::optional<std::vector<uint8_t>> TakeBankImage(const uint8_t* bytes, std::size_t size,
                                                  const std::string& name,
                                                  messages::Message* message) {
  std::vector<uint8_t> image(kBankSize, kBankFill);
  const int32_t result = TakeBankBytes(bytes, size, image.data());
  if (result == kResultOk) return image;
  *message = BankMessage(result, name);
  return std::nullopt;
}

}  // namespace companion
