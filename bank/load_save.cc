// The import run's loading and saving of the bank: the whole bank moves in
// one piece between the file and bankImage, with no conversion, and the
// console says what became of it.
#include "app/bank_importer.h"
#include "bank/bank_file.h"
#include "platform/console.h"

int32_t BankImporter::LoadBank() {
  console::LineEnd();
  console::LineEnd();
  console::Write(bankFileName);
  console::Write(":");
  console::LineEnd();

  // Whatever the file does not supply keeps the constructor's 0xFF. The
  // existence test belongs to the reading: it is made when the file
  // cannot be opened.
  bool missing = false;
  const int32_t read = ReadBankFile(bankFileName, bankImage, &missing);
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
  switch (WriteBankFile(bankFileName, bankImage)) {
    case BankWrite::kWritten:
      return kResultOk;
    case BankWrite::kMissing:
      console::LineEnd();
      console::Write(bankFileName);
      console::Write(":NoExist");
      console::LineEnd();
      return kErrBankNotOpened;
    case BankWrite::kReadOnly:
      return kErrBankNotOpened;
    case BankWrite::kFailed:
      break;
  }
  // The new bank went to a new file first, so the old one is in place.
  console::LineEnd();
  console::Write(bankFileName);
  console::Write(":ErrWriteFailed");
  console::LineEnd();
  console::Pause();
  return kErrBankWriteFailed;
}
