#include "intake/face_bitmap.h"

#include <cstring>

namespace {

void Put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
  Put16(at, value);
  Put16(at + 2, value >> 16);
}

}  // namespace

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
