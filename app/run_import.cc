#include <memory>
#include <new>

#include "app/bank_importer.h"

void RunImport(const char* bank_file_name) {
  std::unique_ptr<BankImporter> importer(new (std::nothrow) BankImporter(bank_file_name));
  if (!importer) return;
  if (importer->LoadBank() != kResultOk) return;
  try {
    for (int32_t n = 1; n <= kFaceCount; ++n) importer->ImportFace(n);
    importer->SaveBank();
  } catch (...) {
    // Any exception ends the run quietly; one from the imports also skips
    // the save, so the bank file keeps its content.
  }
}
