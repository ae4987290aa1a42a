#include "bank/bank_file.h"

#include "platform/platform.h"

int32_t ReadBankFile(const char* path, uint8_t image[kBankSize], bool* missing) {
  // A shorter file fills only the front; the rest keeps what it held.
  const platform::FileHead head = platform::ReadFileHead(path, image, kBankSize);
  if (missing != nullptr) *missing = head.outcome == platform::FileHead::kMissing;
  if (head.outcome != platform::FileHead::kRead) return kErrBankNotOpened;
  return head.length == kRefusedBankLength ? kErrBankRefusedLength : kResultOk;
}

BankWrite WriteBankFile(const char* path, const uint8_t image[kBankSize]) {
  if (!platform::EntryExists(path)) return BankWrite::kMissing;
  if (platform::IsReadOnly(path)) return BankWrite::kReadOnly;
  return platform::ReplaceFileAtomically(path, image, kBankSize) ? BankWrite::kWritten
                                                                 : BankWrite::kFailed;
}
