// One face in: read the numbered bitmap, check it, and pack its pixels into
// the face's slot of the bank image.
#include <cstring>

#include "app/bank_importer.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace {

void ReportBitmap(const char* path, const char* message) {
  console::LineEnd();
  console::Write(path);
  console::Write(":");
  console::Write(message);
  console::LineEnd();
  console::Pause();
}

}  // namespace

int32_t BankImporter::ReadFaceBitmap(int32_t face_number) {
  // n - 1 as an unsigned number: 0, negative numbers and numbers above 783
  // all lie beyond 782, and INT32_MIN - 1 cannot overflow.
  if (static_cast<uint32_t>(face_number) - 1u > static_cast<uint32_t>(kFaceCount - 1)) {
    return kErrFaceNumberOutOfRange;
  }
  platform::FormatBitmapPath(bitmapPath, sizeof bitmapPath, pathTemplate, face_number);
  // One step opens and reads the file and, only when it cannot be opened,
  // tests whether the entry is there: the dot stands for every entry,
  // whether or not it can be read.
  const platform::FileHead head = platform::ReadFileHead(bitmapPath, bitmapHead, sizeof bitmapHead);
  if (head.outcome != platform::FileHead::kMissing) console::Write(".");
  if (head.outcome != platform::FileHead::kRead) return kErrBitmapNotOpened;
  bitmapHeadLength = head.bytes_read;
  return kResultOk;
}

int32_t BankImporter::ImportFace(int32_t face_number) {
#if defined(__GNUC__)
  // The face's slot is fetched into the cache while its file is opened and
  // read, so that the conversion does not wait for it.
  if (static_cast<uint32_t>(face_number) - 1u <= static_cast<uint32_t>(kFaceCount - 1)) {
    const uint8_t* slot = bankImage + SlotOffset(face_number);
    constexpr std::size_t kCacheLine = 64;
    for (std::size_t at = 0; at < kSlotSize; at += kCacheLine) __builtin_prefetch(slot + at, 1);
  }
#endif
  const int32_t read = ReadFaceBitmap(face_number);
  if (read != kResultOk) return read;

  // The size first, then whether the header fields and the pixel area lie
  // within what the file gave: nothing is taken from behind its bytes.
  const int32_t checked = CheckFaceBitmap(bitmapHead, bitmapHeadLength, pixelArea);
  if (checked != kResultOk) {
    ReportBitmap(bitmapPath, checked == kErrWrongWidthHeight ? "ErrWrongWidthHeightPixel"
                                                             : "ErrBrokenBitmapFile");
    return checked;
  }

  // A refused picture must not leave half a face behind: the slot gets its
  // earlier content back. Only a picture with an index above 7 can be
  // refused, so that only such a one needs the copy.
  uint8_t* slot = bankImage + SlotOffset(face_number);
  const bool may_be_refused = !PixelAreaInRange(pixelArea);
  uint8_t earlier[kSlotSize];
  if (may_be_refused) std::memcpy(earlier, slot, sizeof earlier);
  try {
    static_cast<void>(ConvertFace(face_number));
  } catch (const char* message) {
    if (may_be_refused) std::memcpy(slot, earlier, sizeof earlier);
    ReportBitmap(bitmapPath, message);
  }
  return kResultOk;
}

int32_t BankImporter::ConvertFace(int32_t face_number) {
  ConvertPixelArea(pixelArea, bankImage + SlotOffset(face_number));
  return kResultOk;
}
