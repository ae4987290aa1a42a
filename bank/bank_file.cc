// Loading and saving the face bank file: the whole bank moves in one piece
// between the file and bankImage, with no conversion.
#include "bank/bank_file.h"

#include <cstdio>

#include "app/bank_importer.h"
#include "platform/console.h"
#include "platform/platform.h"

int32_t ReadBankFile(const char* path, uint8_t image[kBankSize]) {
  std::FILE* file = platform::OpenForReading(path);
  if (file == nullptr) return kErrBankNotOpened;
  // A shorter file fills only the front; the rest keeps what it held.
  static_cast<void>(std::fread(image, 1, kBankSize, file));
  const int64_t length = platform::FileLength(file);
  std::fclose(file);
  return length == kRefusedBankLength ? kErrBankRefusedLength : kResultOk;
}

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
  // Whatever the file does not supply keeps the constructor's 0xFF.
  const int32_t read = ReadBankFile(bankFileName, bankImage);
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
