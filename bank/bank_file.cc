// Loading and saving the face bank file: the whole bank moves in one piece
// between the file and bankImage, with no conversion.
#include <cstdio>

#include "app/bank_importer.h"
#include "platform/console.h"
#include "platform/platform.h"

int32_t BankImporter::LoadBank() {
  console::LineEnd();
  console::LineEnd();
  console::Write(bankFileName);
  console::Write(":");
  console::LineEnd();

  if (!platform::EntryExists(bankFileName)) {
    console::LineEnd();
    console::Write("NoExist:");
    console::Write(bankFileName);
    console::LineEnd();
    return kErrBankNotOpened;
  }
  std::FILE* file = platform::OpenForReading(bankFileName);
  if (file == nullptr) return kErrBankNotOpened;
  // A shorter file fills only the front; the rest keeps 0xFF.
  static_cast<void>(std::fread(bankImage, 1, sizeof bankImage, file));
  const int64_t length = platform::FileLength(file);
  std::fclose(file);

  if (length == kRefusedBankLength) {
    console::Write(":ErrUnUsedMugFlipSize");
    console::LineEnd();
    console::Pause();
    return kErrBankRefusedLength;
  }
  return kResultOk;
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
