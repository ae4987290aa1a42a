/*
 * Builds the import run's record with every image byte defined before any load, and cuts an
 * over-long name to 31 characters.
 */
#include "app/bank_importer.h"

#include <cstring>

namespace {

void CopyText(char (&field)[kTextFieldSize], const char* text) {
  std::strncpy(field, text, kTextFieldSize - 1);
  field[kTextFieldSize - 1] = '\0';
}

}  // namespace

BankImporter::BankImporter(const char* bank_file_name) : bitmapHeadLength(0) {
  std::memset(bankImage, kBankFill, sizeof bankImage);
  CopyText(pathTemplate, kBitmapPathTemplate);
  CopyText(bankFileName, bank_file_name);
}
