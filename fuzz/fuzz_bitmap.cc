// fuzz_bitmap: arbitrary bytes as one face's bitmap, through ImportFace on a
// record whose bank holds known content. The bytes are imported as face 1,
// as face 783 and as one face between, and every import must keep these:
//   - the result is 0, -1, -2 or -4 (-3 never, the face number is valid);
//   - no byte outside the face's own slot changes;
//   - after a refusal, or a colour-range report, the slot is as it was;
//   - after an import, the slot decodes back to the 2,560 bytes at bfOffBits;
//   - result and console are those that the intake's rules give for the
//     bytes: nread < 26, then width and height, then the pixel array's
//     extent within the bytes read, then the colour indices.
// The bitmap lies in the in-memory file table (platform/memory_files.h),
// and the bytes outside the face's slot are poisoned for AddressSanitizer
// while it is imported, so that a read or a write of them stops the run at
// once, with no pass over the 1.5 MB of the bank per import.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/bank_importer.h"
#include "fuzz_support.h"
#include "intake/plane_codec.h"
#include "platform/memory_files.h"

namespace {

uint32_t ReadLittleEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

/// What the intake must make of a bitmap file: the result, and the message
/// word of its report (empty for none).
struct Verdict {
  int32_t result;
  std::string message;
};

/// The intake's rules, written out again from the file's bytes alone.
Verdict Rules(const uint8_t* data, std::size_t size) {
  const std::size_t nread = std::min(size, kBitmapHeadSize);
  if (nread < 26) return {kErrBrokenBitmap, "ErrBrokenBitmapFile"};
  const auto width = static_cast<int32_t>(ReadLittleEndian32(data + 18));
  const auto height = static_cast<int32_t>(ReadLittleEndian32(data + 22));
  if (width != 64 || height != 80) return {kErrWrongWidthHeight, "ErrWrongWidthHeightPixel"};
  const uint64_t off_bits = ReadLittleEndian32(data + 10);
  if (off_bits + kPixelAreaSize > nread) return {kErrBrokenBitmap, "ErrBrokenBitmapFile"};
  for (std::size_t i = 0; i < kPixelAreaSize; ++i) {
    if (data[off_bits + i] & 0x88) return {kResultOk, kColourRangeMessage};
  }
  return {kResultOk, ""};
}

std::string BitmapPath(int32_t n) {
  char path[32];
  std::snprintf(path, sizeof path, ".\\mug_3bit\\%04d.bmp", static_cast<int>(n));
  return path;
}

class Target {
 public:
  Target() {
    // Known content that no conversion is likely to produce by chance.
    uint32_t state = 12345;
    for (std::size_t i = 0; i < kBankSize; ++i) {
      state = state * 1103515245u + 12345u;
      importer_->bankImage[i] = static_cast<uint8_t>(state >> 23);
    }
    known_.assign(importer_->bankImage, importer_->bankImage + kBankSize);
    // Face numbers outside 1 to 783: -3, nothing printed, nothing touched.
    for (int32_t n : {0, -1, 784, INT32_MIN, INT32_MAX}) {
      console_.Begin();
      FUZZ_CHECK(importer_->ImportFace(n) == kErrFaceNumberOutOfRange);
      FUZZ_CHECK(console_.End().empty());
      FUZZ_CHECK(std::memcmp(importer_->bankImage, known_.data(), kBankSize) == 0);
    }
    // From here on only the slot of the face being imported may be read or
    // written; Import lifts the poison from that slot alone.
    ASAN_POISON_MEMORY_REGION(importer_->bankImage, kBankSize);
  }

  void Run(const uint8_t* data, std::size_t size) {
    const Verdict verdict = Rules(data, size);
    const int32_t between = 2 + static_cast<int32_t>(size % 781);
    for (int32_t n : {1, between, 783}) Import(n, data, size, verdict);
  }

 private:
  void Import(int32_t n, const uint8_t* data, std::size_t size, const Verdict& verdict) {
    const std::string path = BitmapPath(n);
    platform::memory::PutFileView(path.c_str(), data, size);
    uint8_t* slot = importer_->bankImage + SlotOffset(n);
    ASAN_UNPOISON_MEMORY_REGION(slot, kSlotSize);

    console_.Begin();
    const int32_t result = importer_->ImportFace(n);
    const std::string out = console_.End();
    platform::memory::Remove(path.c_str());

    FUZZ_CHECK(result == kResultOk || result == kErrBitmapNotOpened ||
               result == kErrWrongWidthHeight || result == kErrBrokenBitmap);
    const uint8_t* known_slot = known_.data() + SlotOffset(n);
    const bool colour_report = out.find(kColourRangeMessage) != std::string::npos;
    if (result != kResultOk || colour_report) {
      FUZZ_CHECK(std::memcmp(slot, known_slot, kSlotSize) == 0);
    } else {
      // An import: its pixel array lies within the bytes that were read.
      FUZZ_CHECK(size >= 26);
      const uint64_t off_bits = ReadLittleEndian32(data + 10);
      FUZZ_CHECK(off_bits + kPixelAreaSize <= std::min(size, kBitmapHeadSize));
      uint8_t back[kPixelAreaSize];
      SlotToPixelArea(slot, back);
      FUZZ_CHECK(std::memcmp(back, data + off_bits, kPixelAreaSize) == 0);
    }

    FUZZ_CHECK(result == verdict.result);
    const std::string report =
        verdict.message.empty() ? "" : "\n" + path + ":" + verdict.message + "\n";
    FUZZ_CHECK(out == "." + report);

    std::memcpy(slot, known_slot, kSlotSize);
    ASAN_POISON_MEMORY_REGION(slot, kSlotSize);
  }

  fuzzsupport::MemoryConsole console_;
  std::unique_ptr<BankImporter> importer_ = std::make_unique<BankImporter>(kBankFileName);
  std::vector<uint8_t> known_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static Target target;
  target.Run(data, size);
  return 0;
}
