// fuzz_bank: a bank file of any length and content, through LoadBank and
// then SaveBank on a record as a run makes it. The input describes the
// file, so that every length the load rules tell apart is a few bytes
// away (a literal 1.5 MB input would take libFuzzer a long time to mutate
// and would never land on a length such as 339,854):
//   - an input of fewer than 4 bytes is the bank file itself;
//   - otherwise bytes 0 to 3 are the file's length, little-endian, taken
//     modulo kLengthLimit (so that up to two slots beyond a full bank are
//     reachable), and the bytes after them are the file's first bytes; the
//     rest of the file is a known backdrop of pseudo-random bytes.
// Every run must keep:
//   - LoadBank's result is 0, -6 or -8, and -8 exactly for the refused
//     length of 339,854 bytes; the console shows the header and, for -8,
//     the length report;
//   - after 0, the image is the file's first bytes, padded with 0xFF (the
//     load touches no byte of the image behind the file's bytes: they are
//     poisoned for AddressSanitizer while it runs);
//   - after -8, the file is as it was and nothing else is written;
//   - SaveBank then writes exactly 1,503,360 bytes equal to the image (one
//     face of which is changed first, so that the save must carry it), says
//     nothing, and leaves no other file behind.
// The bank file lies in the in-memory file table (platform/memory_files.h),
// which keeps the saved file as a view of the bytes SaveBank passed.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/bank_importer.h"
#include "fuzz_support.h"
#include "platform/memory_files.h"

namespace {

/// One more than the longest bank file an input can describe.
constexpr std::size_t kLengthLimit = kBankSize + 2 * kSlotSize + 1;

class Target {
 public:
  Target() {
    uint32_t state = 2463534242u;
    for (int i = 0; i < 2; ++i) backdrop_[i].resize(kLengthLimit);
    for (std::size_t at = 0; at < kLengthLimit; ++at) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      backdrop_[0][at] = static_cast<uint8_t>(state);
      // The second differs from the first in every byte.
      backdrop_[1][at] = static_cast<uint8_t>(state ^ 0x5A);
    }
    file_[0] = backdrop_[0];
    file_[1] = backdrop_[1];
  }

  void Run(const uint8_t* data, std::size_t size) {
    // The file the input describes: a backdrop with the input's content
    // over its front. The two backdrops take turns (see Check).
    std::size_t length = size;
    const uint8_t* content = data;
    std::size_t content_size = size;
    if (size >= 4) {
      length = (static_cast<std::size_t>(data[0]) | static_cast<std::size_t>(data[1]) << 8 |
                static_cast<std::size_t>(data[2]) << 16 | static_cast<std::size_t>(data[3]) << 24) %
               kLengthLimit;
      content = data + 4;
      content_size = std::min(size - 4, length);
    }
    turn_ ^= 1;
    std::vector<uint8_t>& file = file_[turn_];
    std::memcpy(file.data(), content, content_size);
    platform::memory::PutFileView(kBankFileName, file.data(), length);
    Check(file, length, content_size);
    // The backdrop back in place for the next input.
    std::memcpy(file.data(), backdrop_[turn_].data(), content_size);
  }

 private:
  void Check(const std::vector<uint8_t>& bank_file, std::size_t length, std::size_t content_size) {
    BankImporter* importer = importer_.get();
    uint8_t* image = importer->bankImage;
    const std::size_t supplied = std::min(length, kBankSize);
    // The record as the run makes it has bankImage all 0xFF; building it
    // anew for each input would cost a pass over the bank. What the
    // previous input changed gets its 0xFF back, except where this load
    // writes: there the previous file's bytes stay, which differ from this
    // file's in every byte (the other backdrop), so that a byte the load
    // misses still shows; only the previous input's own content, which
    // may equal this one's, is set back to 0xFF.
    if (dirty_ > supplied) std::memset(image + supplied, kBankFill, dirty_ - supplied);
    std::memset(image, kBankFill, std::min(previous_content_, supplied));
    std::memset(image + changed_slot_, kBankFill, kSlotSize);
    dirty_ = supplied;
    previous_content_ = content_size;

    console_.Begin();
    // The load must not touch the image behind the file's bytes.
    ASAN_POISON_MEMORY_REGION(image + supplied, kBankSize - supplied);
    const int32_t loaded = importer->LoadBank();
    ASAN_UNPOISON_MEMORY_REGION(image + supplied, kBankSize - supplied);
    const std::string out = console_.End();
    FUZZ_CHECK(loaded == kResultOk || loaded == kErrBankNotOpened ||
               loaded == kErrBankRefusedLength);
    const bool refused = length == static_cast<std::size_t>(kRefusedBankLength);
    FUZZ_CHECK(loaded == (refused ? kErrBankRefusedLength : kResultOk));
    FUZZ_CHECK(out ==
               std::string("\n\nmugstore.s5:\n") + (refused ? ":ErrUnUsedMugFlipSize\n" : ""));

    const std::vector<std::string> entries = {kBankFileName};
    if (loaded == kErrBankRefusedLength) {
      const platform::memory::FileBytes file = platform::memory::Read(kBankFileName);
      FUZZ_CHECK(file.found && file.bytes == bank_file.data() && file.size == length);
      FUZZ_CHECK(platform::memory::Names() == entries);
      return;
    }

    // The image is the file's first bytes, 0xFF behind them. The load has
    // not touched those (they were poisoned), so that the 0xFF is compared
    // only for the slot's worth right behind the file's bytes.
    FUZZ_CHECK(std::memcmp(image, bank_file.data(), supplied) == 0);
    const std::size_t behind = std::min(kBankSize - supplied, kSlotSize);
    FUZZ_CHECK(std::memcmp(image + supplied, fill_.data(), behind) == 0);

    // One face changed, so that the save must carry the image, not the file.
    const int32_t face = 1 + static_cast<int32_t>(length % kFaceCount);
    changed_slot_ = SlotOffset(face);
    std::memcpy(image + changed_slot_, fill_.data(), kSlotSize);
    image[changed_slot_ + length % kSlotSize] ^= 0x5A;
    console_.Begin();
    const int32_t saved = importer->SaveBank();
    FUZZ_CHECK(console_.End().empty());
    FUZZ_CHECK(saved == kResultOk);
    // The file table keeps the very bytes written; the image itself, as a
    // rule, which needs no comparison.
    const platform::memory::FileBytes file = platform::memory::Read(kBankFileName);
    FUZZ_CHECK(file.found && file.size == kBankSize &&
               (file.bytes == image || std::memcmp(file.bytes, image, kBankSize) == 0));
    FUZZ_CHECK(platform::memory::Names() == entries);
  }

  fuzzsupport::MemoryConsole console_;
  std::unique_ptr<BankImporter> importer_ = std::make_unique<BankImporter>(kBankFileName);
  const std::vector<uint8_t> fill_ = std::vector<uint8_t>(kBankSize, kBankFill);
  /// The file's bytes where the input does not give them, in two forms
  /// that differ in every byte, for alternate inputs.
  std::vector<uint8_t> backdrop_[2];
  /// The bank file of the current input, and of the one before.
  std::vector<uint8_t> file_[2];
  int turn_ = 0;
  /// What the previous input left in the image: its bytes from the start,
  /// the slot it changed, and how many of its bytes were the input's own.
  std::size_t dirty_ = 0;
  std::size_t changed_slot_ = 0;
  std::size_t previous_content_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static Target target;
  target.Run(data, size);
  return 0;
}
