#include "companion/load_bank.h"

#include "bank/bank_file.h"
#include "companion/text.h"
#include "platform/platform.h"

namespace companion {

bool LoadBankImage(const std::string& path, uint8_t image[kBankSize], std::string* message) {
  if (!platform::EntryExists(path.c_str())) {
    *message = "the bank " + Quoted(path) + " does not exist";
    return false;
  }
  switch (ReadBankFile(path.c_str(), image)) {
    case kResultOk:
      return true;
    case kErrBankRefusedLength:
      *message = "the bank " + Quoted(path) +
                 " is 339,854 bytes long, a length that is refused as no bank";
      return false;
    default:
      *message = "the bank " + Quoted(path) + " cannot be read";
      return false;
  }
}

}  // namespace companion
