#include "picture/fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "picture/bank_colours.h"

// The one translation unit that holds stb_image_resize's code.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>

FitGeometry ComputeFit(int64_t width, int64_t height, FitMode mode) {
  FitGeometry fit;
  fit.source_width = static_cast<double>(width);
  fit.source_height = static_cast<double>(height);
  // Exact comparison of the aspects: width / height against 64 / 80.
  const bool wider = width * kFaceHeight > height * kFaceWidth;
  switch (mode) {
    case FitMode::kCover:
      if (wider) {
        fit.source_width = static_cast<double>(height) * kFaceWidth / kFaceHeight;
        fit.source_x = (static_cast<double>(width) - fit.source_width) / 2;
      } else {
        fit.source_height = static_cast<double>(width) * kFaceHeight / kFaceWidth;
        fit.source_y = (static_cast<double>(height) - fit.source_height) / 2;
      }
      break;
    case FitMode::kContain:
      if (wider) {
        fit.face_height = std::max(
            1, static_cast<int>(std::lround(static_cast<double>(height) * kFaceWidth / width)));
      } else {
        fit.face_width = std::max(
            1, static_cast<int>(std::lround(static_cast<double>(width) * kFaceHeight / height)));
      }
      fit.face_x = (kFaceWidth - fit.face_width) / 2;
      fit.face_y = (kFaceHeight - fit.face_height) / 2;
      break;
    case FitMode::kStretch:
      break;
  }
  return fit;
}

bool IsOneToOne(const FitGeometry& fit) {
  return fit.source_width == fit.face_width && fit.source_height == fit.face_height &&
         fit.source_x == std::floor(fit.source_x) && fit.source_y == std::floor(fit.source_y);
}

bool FitToFace(const platform::RgbaImage& image, const CropRect& region, FitMode mode,
               int background, float linear[kFacePixels * 3], uint8_t srgb[kFacePixels * 3],
               std::string* reason) {
  const FitGeometry fit = ComputeFit(region.width, region.height, mode);
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  const uint8_t* origin = image.rgba.data() + static_cast<std::size_t>(region.y) * stride +
                          static_cast<std::size_t>(region.x) * 4;

  // The fitted rectangle, straight alpha, 8-bit sRGB.
  std::vector<uint8_t> fitted(static_cast<std::size_t>(fit.face_width) * fit.face_height * 4);
  const std::size_t row_bytes = static_cast<std::size_t>(fit.face_width) * 4;
  if (IsOneToOne(fit)) {
    const uint8_t* from = origin + static_cast<std::size_t>(fit.source_y) * stride +
                          static_cast<std::size_t>(fit.source_x) * 4;
    for (int y = 0; y < fit.face_height; ++y) {
      std::memcpy(&fitted[y * row_bytes], from + y * stride, row_bytes);
    }
  } else {
    // stb_image_resize weights each pixel by its alpha and filters in linear
    // light (Mitchell when shrinking, Catmull-Rom when enlarging).
    const auto w = static_cast<double>(region.width);
    const auto h = static_cast<double>(region.height);
    const int ok = stbir_resize_region(
        origin, static_cast<int>(region.width), static_cast<int>(region.height),
        static_cast<int>(stride), fitted.data(), fit.face_width, fit.face_height, 0,
        STBIR_TYPE_UINT8, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
        STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_SRGB, nullptr, static_cast<float>(fit.source_x / w),
        static_cast<float>(fit.source_y / h),
        static_cast<float>((fit.source_x + fit.source_width) / w),
        static_cast<float>((fit.source_y + fit.source_height) / h));
    if (!ok) {
      *reason = "out of memory while scaling the picture";
      return false;
    }
  }

  // Laid over the background in linear light.
  float back[3];
  BankColourLinear(background, back);
  uint8_t back_srgb[3];
  for (int c = 0; c < 3; ++c) back_srgb[c] = LinearToSrgb(back[c]);
  for (int y = 0; y < kFaceHeight; ++y) {
    for (int x = 0; x < kFaceWidth; ++x) {
      const std::size_t p = (static_cast<std::size_t>(y) * kFaceWidth + x) * 3;
      const int fx = x - fit.face_x;
      const int fy = y - fit.face_y;
      if (fx < 0 || fy < 0 || fx >= fit.face_width || fy >= fit.face_height) {
        std::copy(back, back + 3, linear + p);
        std::copy(back_srgb, back_srgb + 3, srgb + p);
        continue;
      }
      const uint8_t* in = &fitted[fy * row_bytes + static_cast<std::size_t>(fx) * 4];
      if (in[3] == 255) {
        for (int c = 0; c < 3; ++c) linear[p + c] = SrgbToLinear(in[c]), srgb[p + c] = in[c];
      } else {
        const float alpha = in[3] / 255.0f;
        for (int c = 0; c < 3; ++c) {
          linear[p + c] = SrgbToLinear(in[c]) * alpha + back[c] * (1 - alpha);
          srgb[p + c] = LinearToSrgb(linear[p + c]);
        }
      }
    }
  }
  return true;
}
