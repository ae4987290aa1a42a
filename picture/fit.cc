#include "picture/fit.h"

#include <algorithm>
#include <array>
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

namespace {

/// Sources of up to this many pixels are resampled as linear floats (16
/// bytes a pixel); larger ones as 8-bit sRGB, which stb_image_resize turns
/// into linear light row by row.
constexpr int64_t kFloatSourcePixels = int64_t{4} << 20;

/// Premultiplied linear RGBA of one 8-bit sRGB pixel with straight alpha.
MUG_HOT void Premultiply(const float* to_linear, const uint8_t* in, float* out) {
  const float alpha = in[3] * (1.0f / 255);
  out[0] = to_linear[in[0]] * alpha;
  out[1] = to_linear[in[1]] * alpha;
  out[2] = to_linear[in[2]] * alpha;
  out[3] = alpha;
}

}  // namespace

bool FitToFace(const platform::RgbaImage& image, const CropRect& region, FitMode mode,
               int background, float linear[kFacePixels * 3], uint8_t srgb[kFacePixels * 3],
               std::string* reason) {
  const FitGeometry fit = ComputeFit(region.width, region.height, mode);
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  const uint8_t* origin = image.rgba.data() + static_cast<std::size_t>(region.y) * stride +
                          static_cast<std::size_t>(region.x) * 4;
  const float* to_linear = SrgbLinearTable().data();

  // The fitted rectangle in premultiplied linear RGBA.
  // (On the stack: the face rectangle is at most 64 x 80.)
  const std::size_t fitted_pixels = static_cast<std::size_t>(fit.face_width) * fit.face_height;
  std::array<float, kFacePixels * 4> fitted;
  if (IsOneToOne(fit)) {
    const uint8_t* from = origin + static_cast<std::size_t>(fit.source_y) * stride +
                          static_cast<std::size_t>(fit.source_x) * 4;
    for (int y = 0; y < fit.face_height; ++y) {
      for (int x = 0; x < fit.face_width; ++x) {
        Premultiply(to_linear, from + y * stride + x * 4,
                    fitted.data() + (static_cast<std::size_t>(y) * fit.face_width + x) * 4);
      }
    }
  } else {
    // stb_image_resize filters with Mitchell when shrinking, Catmull-Rom
    // when enlarging, the edges clamped, the region given in [0, 1].
    const auto w = static_cast<double>(region.width);
    const auto h = static_cast<double>(region.height);
    const auto s0 = static_cast<float>(fit.source_x / w);
    const auto t0 = static_cast<float>(fit.source_y / h);
    const auto s1 = static_cast<float>((fit.source_x + fit.source_width) / w);
    const auto t1 = static_cast<float>((fit.source_y + fit.source_height) / h);
    const int width = static_cast<int>(region.width);
    const int height = static_cast<int>(region.height);
    int ok;
    if (region.width * region.height <= kFloatSourcePixels) {
      std::vector<float> source(static_cast<std::size_t>(width) * height * 4);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          Premultiply(to_linear, origin + y * stride + x * 4,
                      source.data() + (static_cast<std::size_t>(y) * width + x) * 4);
        }
      }
      ok = stbir_resize_region(source.data(), width, height, 0, fitted.data(), fit.face_width,
                               fit.face_height, 0, STBIR_TYPE_FLOAT, 4, 3,
                               STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                               STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR,
                               nullptr, s0, t0, s1, t1);
    } else {
      // Straight alpha in, weighted by alpha and filtered in linear light by
      // stb_image_resize, straight alpha out.
      std::array<uint8_t, kFacePixels * 4> straight;
      ok =
          stbir_resize_region(origin, width, height, static_cast<int>(stride), straight.data(),
                              fit.face_width, fit.face_height, 0, STBIR_TYPE_UINT8, 4, 3, 0,
                              STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
                              STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_SRGB, nullptr, s0, t0, s1, t1);
      for (std::size_t i = 0; i < fitted_pixels; ++i) {
        Premultiply(to_linear, straight.data() + i * 4, fitted.data() + i * 4);
      }
    }
    if (!ok) {
      *reason = "out of memory while scaling the picture";
      return false;
    }
  }

  // Laid over the background in linear light. The filters overshoot a
  // little at edges: alpha and colours are clamped to 0 to 1.
  float back[3];
  BankColourLinear(background, back);
  const uint8_t* to_srgb = LinearSrgbTable();
  for (int y = 0; y < kFaceHeight; ++y) {
    for (int x = 0; x < kFaceWidth; ++x) {
      const std::size_t p = (static_cast<std::size_t>(y) * kFaceWidth + x) * 3;
      const int fx = x - fit.face_x;
      const int fy = y - fit.face_y;
      float* out = linear + p;
      if (fx < 0 || fy < 0 || fx >= fit.face_width || fy >= fit.face_height) {
        std::copy(back, back + 3, out);
      } else {
        const float* in = fitted.data() + (static_cast<std::size_t>(fy) * fit.face_width + fx) * 4;
        const float clear = 1 - Clamp(in[3], 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c) out[c] = Clamp(in[c] + back[c] * clear, 0.0f, 1.0f);
      }
      for (int c = 0; c < 3; ++c) srgb[p + c] = to_srgb[LinearIndex(out[c])];
    }
  }
  return true;
}
