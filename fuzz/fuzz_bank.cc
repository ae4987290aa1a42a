// fuzz_bank: arbitrary bytes as the bank file, through LoadBank and then
// SaveBank on a fresh record, as one run does them. Every run must keep:
//   - LoadBank's result is 0, -6 or -8, and -8 exactly for the refused
//     length of 339,854 bytes; the console shows the header and, for -8,
//     the length report;
//   - after 0, the image is the file's first bytes, padded with 0xFF;
//   - after -8, the file is as it was and nothing else is written;
//   - SaveBank then writes exactly 1,503,360 bytes equal to the image (one
//     face of which is changed first, so that the save must carry it), says
//     nothing, and leaves no other file behind.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/bank_importer.h"
#include "fuzz_support.h"

namespace {

class Target {
 public:
  void Run(const uint8_t* data, std::size_t size) {
    folder_.Enter();
    fuzzsupport::WriteFile(kBankFileName, data, size);
    // A fresh record, as the run makes it: bankImage all 0xFF.
    BankImporter* importer = new (importer_.get()) BankImporter(kBankFileName);

    console_.Begin();
    const int32_t loaded = importer->LoadBank();
    const std::string out = console_.End();
    FUZZ_CHECK(loaded == kResultOk || loaded == kErrBankNotOpened ||
               loaded == kErrBankRefusedLength);
    const bool refused = size == static_cast<std::size_t>(kRefusedBankLength);
    FUZZ_CHECK(loaded == (refused ? kErrBankRefusedLength : kResultOk));
    FUZZ_CHECK(out ==
               std::string("\n\nmugstore.s5:\n") + (refused ? ":ErrUnUsedMugFlipSize\n" : ""));

    const std::vector<std::string> entries = {"console.txt", kBankFileName};
    if (loaded == kErrBankRefusedLength) {
      const std::vector<uint8_t> file = fuzzsupport::ReadFile(kBankFileName);
      FUZZ_CHECK(file.size() == size && std::memcmp(file.data(), data, size) == 0);
      FUZZ_CHECK(folder_.Entries() == entries);
      folder_.Leave();
      return;
    }

    const uint8_t* image = importer->bankImage;
    const std::size_t supplied = std::min(size, kBankSize);
    FUZZ_CHECK(std::memcmp(image, data, supplied) == 0);
    FUZZ_CHECK(std::memcmp(image + supplied, fill_.data(), kBankSize - supplied) == 0);

    // One face changed, so that the save must carry the image, not the file.
    const int32_t face = 1 + static_cast<int32_t>(size % kFaceCount);
    std::memcpy(importer->bankImage + SlotOffset(face), fill_.data(), kSlotSize);
    importer->bankImage[SlotOffset(face) + size % kSlotSize] ^= 0x5A;
    console_.Begin();
    const int32_t saved = importer->SaveBank();
    FUZZ_CHECK(console_.End().empty());
    FUZZ_CHECK(saved == kResultOk);
    const std::vector<uint8_t> file = fuzzsupport::ReadFile(kBankFileName);
    FUZZ_CHECK(file.size() == kBankSize && std::memcmp(file.data(), image, kBankSize) == 0);
    FUZZ_CHECK(folder_.Entries() == entries);
    folder_.Leave();
  }

 private:
  fuzzsupport::PrivateFolder folder_;
  fuzzsupport::Console console_{folder_.path()};
  std::unique_ptr<BankImporter> importer_ = std::make_unique<BankImporter>(kBankFileName);
  const std::vector<uint8_t> fill_ = std::vector<uint8_t>(kBankSize, kBankFill);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static Target target;
  target.Run(data, size);
  return 0;
}
