#include "intake/face_bitmap.h"

#include <cstring>

namespace {

// Header fields of a BMP file, little-endian.
constexpr std::size_t kOffBitsOffset = 10;  // bfOffBits, unsigned
constexpr std::size_t kWidthOffset = 18;    // biWidth, signed
constexpr std::size_t kHeightOffset = 22;   // biHeight, signed
/// The three fields end at byte 26.
constexpr std::size_t kHeaderFieldsEnd = kHeightOffset + 4;

uint32_t ReadLittleEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void Put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
  Put16(at, value);
  Put16(at + 2, value >> 16);
}

}  // namespace

int32_t CheckFaceBitmap(const uint8_t* head, std::size_t length,
                        uint8_t pixel_area[kPixelAreaSize]) {
  if (length < kHeaderFieldsEnd) return kErrBrokenBitmap;
  const auto width = static_cast<int32_t>(ReadLittleEndian32(head + kWidthOffset));
  const auto height = static_cast<int32_t>(ReadLittleEndian32(head + kHeightOffset));
  if (width != kFaceWidth || height != kFaceHeight) return kErrWrongWidthHeight;
  // 64-bit, so that no bfOffBits can wrap around.
  const uint64_t off_bits = ReadLittleEndian32(head + kOffBitsOffset);
  if (off_bits + kPixelAreaSize > length) return kErrBrokenBitmap;
  std::memcpy(pixel_area, head + off_bits, kPixelAreaSize);
  return kResultOk;
}

std::vector<uint8_t> EncodeFaceBitmap(const uint8_t pixel_area[kPixelAreaSize]) {
  std::vector<uint8_t> file(kFaceBitmapSize, 0);
  uint8_t* p = file.data();
  p[0] = 'B';
  p[1] = 'M';
  Put32(p + 2, kFaceBitmapSize);
  Put32(p + 10, kFaceBitmapPixelOffset);
  Put32(p + 14, 40);  // info header size
  Put32(p + 18, kFaceWidth);
  Put32(p + 22, kFaceHeight);  // positive: bottom row first
  Put16(p + 26, 1);            // planes
  Put16(p + 28, 4);            // bits per pixel
  Put32(p + 30, 0);            // no compression
  Put32(p + 34, kPixelAreaSize);
  Put32(p + 38, 2835);  // 72 dots per inch, in dots per metre
  Put32(p + 42, 2835);
  Put32(p + 46, 16);  // colours used
  Put32(p + 50, 0);   // all colours important
  for (int i = 0; i < 8; ++i) {
    const uint32_t rgb = DefaultColour(i);
    uint8_t* entry = p + 54 + i * 4;
    entry[0] = static_cast<uint8_t>(rgb);        // blue
    entry[1] = static_cast<uint8_t>(rgb >> 8);   // green
    entry[2] = static_cast<uint8_t>(rgb >> 16);  // red
  }
  std::memcpy(p + kFaceBitmapPixelOffset, pixel_area, kPixelAreaSize);
  return file;
}

std::vector<uint8_t> EncodeSlotBitmap(const uint8_t slot[kSlotSize]) {
  uint8_t pixel_area[kPixelAreaSize];
  SlotToPixelArea(slot, pixel_area);
  return EncodeFaceBitmap(pixel_area);
}
