#include "bank/bank_file.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"

namespace {

/// What a bank file of this many bytes is: a bank, or the length refused.
int32_t BankLengthResult(int64_t length) {
  return length == kRefusedBankLength ? kErrBankRefusedLength : kResultOk;
}

}  // namespace

int32_t ReadBankFile(const char* path, uint8_t image[kBankSize], bool* missing) {
  // A shorter file fills only the front; the rest keeps what it held.
  const platform::FileHead head = platform::ReadFileHead(path, image, kBankSize);
  if (missing != nullptr) *missing = head.outcome == platform::FileHead::kMissing;
  if (head.outcome != platform::FileHead::kRead) return kErrBankNotOpened;
  return BankLengthResult(head.length);
}

int32_t TakeBankBytes(const uint8_t* bytes, std::size_t size, uint8_t image[kBankSize]) {
  if (size > 0) std::memcpy(image, bytes, std::min(size, kBankSize));
  return BankLengthResult(static_cast<int64_t>(size));
}

BankWrite WriteBankFile(const char* path, const uint8_t image[kBankSize]) {
  if (!platform::EntryExists(path)) return BankWrite::kMissing;
  if (platform::IsReadOnly(path)) return BankWrite::kReadOnly;
  return platform::ReplaceFileAtomically(path, image, kBankSize) ? BankWrite::kWritten
                                                                 : BankWrite::kFailed;
}
