// mugimport: imports the face bitmaps of the folder mug_3bit into the face
// bank mugstore.s5, both next to the executable. Arguments are ignored.
#include "app/bank_importer.h"
#include "platform/platform.h"

int main() {
  platform::MakeExecutableFolderCurrent();
  RunImport(kBankFileName);
  return 0;
}
