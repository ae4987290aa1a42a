/*
 * Reads a bank from a path or from memory into the caller's image and turns a failure code into a
 * message for the user. Both ways share BankMessage, so they word the same failure alike; the
 * message is written only on failure.
 */
#include "companion/load_bank.h"

#include "bank/bank_file.h"
#include "companion/text.h"
#include "platform/platform.h"

namespace companion {
namespace {

/// The message of a result of ReadBankFile or TakeBankBytes other than
/// kResultOk.
std::string BankMessage(int32_t result, const std::string& name) {
  if (result == kErrBankRefusedLength) {
    return "the bank " + Quoted(name) +
           " is 339,854 bytes long, a length that is refused as no bank";
  }
  return "the bank " + Quoted(name) + " cannot be read";
}

}  // namespace

bool LoadBankImage(const std::string& path, uint8_t image[kBankSize], std::string* message) {
  // Checked first so that a missing file gets its own message, not the general one that it cannot
  // be read.
  if (!platform::EntryExists(path.c_str())) {
    *message = "the bank " + Quoted(path) + " does not exist";
    return false;
  }
  const int32_t result = ReadBankFile(path.c_str(), image);
  if (result == kResultOk) return true;
  *message = BankMessage(result, path);
  return false;
}

bool TakeBankImage(const uint8_t* bytes, std::size_t size, const std::string& name,
                   uint8_t image[kBankSize], std::string* message) {
  const int32_t result = TakeBankBytes(bytes, size, image);
  if (result == kResultOk) return true;
  *message = BankMessage(result, name);
  return false;
}

}  // namespace companion
