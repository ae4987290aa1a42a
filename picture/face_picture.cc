#include "picture/face_picture.h"

bool DecodePicture(const uint8_t*, std::size_t, const PixelLimit&, RgbaImage*,
                   std::string* reason) {
  *reason = "cannot decode pictures yet";
  return false;
}

bool MakeFace(const RgbaImage&, const FaceSettings&, FacePicture*, std::string* reason) {
  *reason = "cannot make faces yet";
  return false;
}

void FacePixelArea(const FacePicture& face, uint8_t pixel_area[kPixelAreaSize]) {
  for (int y = 0; y < kFaceHeight; ++y) {
    const uint8_t* row = &face.indices[static_cast<std::size_t>(y) * kFaceWidth];
    uint8_t* out = pixel_area + static_cast<std::size_t>(kFaceHeight - 1 - y) * kPixelRowBytes;
    for (int x = 0; x < kFaceWidth; x += 2)
      out[x / 2] = static_cast<uint8_t>(row[x] << 4 | row[x + 1]);
  }
}
