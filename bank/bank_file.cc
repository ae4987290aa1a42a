// Loading and saving the face bank file: the whole bank moves in one piece
// between the file and bankImage, with no conversion.
#include "bank/bank_file.h"

#include "app/bank_importer.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace {

// Reads the bank file at path into image, with the load rules; *missing
// tells whether there is no entry of that name at all.
int32_t ReadBank(const char* path, uint8_t image[kBankSize], bool* missing) {
  // A shorter file fills only the front; the rest keeps what it held.
  const platform::FileHead head = platform::ReadFileHead(path, image, kBankSize);
  *missing = head.outcome == platform::FileHead::kMissing;
  if (head.outcome != platform::FileHead::kRead) return kErrBankNotOpened;
  return head.length == kRefusedBankLength ? kErrBankRefusedLength : kResultOk;
}

}  // namespace

int32_t ReadBankFile(const char* path, uint8_t image[kBankSize]) {
  bool missing = false;
  return ReadBank(path, image, &missing);
}

int32_t BankImporter::LoadBank() {
  console::LineEnd();
  console::LineEnd();
  console::Write(bankFileName);
  console::Write(":");
  console::LineEnd();

  // Whatever the file does not supply keeps the constructor's 0xFF. The
  // existence test is part of the reading: it is made when the file
  // cannot be opened.
  bool missing = false;
  const int32_t read = ReadBank(bankFileName, bankImage, &missing);
  if (missing) {
    console::LineEnd();
    console::Write("NoExist:");
    console::Write(bankFileName);
    console::LineEnd();
    return kErrBankNotOpened;
  }
  if (read == kErrBankRefusedLength) {
    console::Write(":ErrUnUsedMugFlipSize");
    console::LineEnd();
    console::Pause();
  }
  return read;
}

int32_t BankImporter::SaveBank() {
  if (!platform::EntryExists(bankFileName)) {
    console::LineEnd();
    console::Write(bankFileName);
    console::Write(":NoExist");
    console::LineEnd();
    return kErrBankNotOpened;
  }
  if (platform::IsReadOnly(bankFileName)) return kErrBankNotOpened;
  // Written whole to a new file first, so that a failure (a full disk)
  // leaves the old bank in place.
  if (!platform::ReplaceFileAtomically(bankFileName, bankImage, sizeof bankImage)) {
    console::LineEnd();
    console::Write(bankFileName);
    console::Write(":ErrWriteFailed");
    console::LineEnd();
    console::Pause();
    return kErrBankWriteFailed;
  }
  return kResultOk;
}
