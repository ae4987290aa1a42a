#include "picture/fit.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "picture/bank_colours.h"

// The resampler; its code is compiled in stb_resize.cc.
#include <stb_image_resize.h>

#include "platform/vector.h"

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

/// The float copy of a region for the resampler: kept from one picture to
/// the next and only grown, so that a picture costs no allocation, no
/// zeroing and no fresh pages for it (its pixels are all written before
/// they are read). Plain data, freed by ReleaseFitScratch: a thread_local
/// with a destructor crashes as its thread ends under mingw-w64's static
/// winpthreads (the destructor runs after its storage is gone).
struct Scratch {
  float* floats = nullptr;
  std::size_t capacity = 0;
};
thread_local Scratch scratch;

float* SourceBuffer(std::size_t floats) {
  if (scratch.capacity < floats) {
    ReleaseFitScratch();
    scratch.floats = new float[floats];
    scratch.capacity = floats;
  }
  return scratch.floats;
}

/// Premultiplied linear RGBA of one 8-bit sRGB pixel with straight alpha.
/// (The pixel is read as one 4-byte word and written as one 16-byte one.)
MUG_HOT void Premultiply(const float* to_linear, const uint8_t* in, float* out) {
  uint8_t px[4];
  std::memcpy(px, in, 4);
  const float alpha = px[3] * (1.0f / 255);
#if MUG_SSE2
  const __m128 colour = _mm_setr_ps(to_linear[px[0]], to_linear[px[1]], to_linear[px[2]], 1.0f);
  _mm_storeu_ps(out, _mm_mul_ps(colour, _mm_set1_ps(alpha)));
#else
  out[0] = to_linear[px[0]] * alpha;
  out[1] = to_linear[px[1]] * alpha;
  out[2] = to_linear[px[2]] * alpha;
  out[3] = alpha;
#endif
}

/// Whether every pixel of the width x height region at origin is opaque.
/// (Four pixels are read at a time where the row has them.)
bool AllOpaque(const uint8_t* origin, std::size_t stride, int width, int height) {
  constexpr uint64_t kAlphas = 0xFF000000FF000000u;  // two pixels' alpha, little-endian
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = origin + y * stride;
    uint64_t all = ~uint64_t{0};
    int x = 0;
    if constexpr (std::endian::native == std::endian::little) {
      for (; x + 4 <= width; x += 4) {
        uint64_t words[2];
        std::memcpy(words, row + x * 4, sizeof words);
        all &= words[0] & words[1];
      }
    }
    uint8_t alpha = 255;
    for (; x < width; ++x) alpha &= row[x * 4 + 3];
    if ((all & kAlphas) != kAlphas || alpha != 255) return false;
  }
  return true;
}

/// The linear RGB of the opaque pixel at in into out: 3 floats, or 4 when
/// `room` says that the float after them may be written too (it is the
/// next pixel's, written afterwards), which makes one store of the four.
MUG_HOT void OpaqueLinear(const float* to_linear, const uint8_t* in, bool room, float* out) {
  uint8_t px[4];  // one 4-byte read
  std::memcpy(px, in, 4);
#if MUG_SSE2
  if (room) {
    _mm_storeu_ps(out, _mm_setr_ps(to_linear[px[0]], to_linear[px[1]], to_linear[px[2]], 0.0f));
    return;
  }
#else
  (void)room;
#endif
  out[0] = to_linear[px[0]], out[1] = to_linear[px[1]], out[2] = to_linear[px[2]];
}

/// Puts the background (linear RGB) into the face pixels x0 to x1 (not
/// included) of row y.
void FillBackground(const float back[3], int y, int x0, int x1, float* linear) {
  float* out = linear + (static_cast<std::size_t>(y) * kFaceWidth + x0) * 3;
  int x = x0;
#if MUG_SSE2
  // Four floats a pixel but the last: the fourth is the next pixel's red.
  const __m128 pixel = _mm_setr_ps(back[0], back[1], back[2], back[0]);
  for (; x + 1 < x1; ++x, out += 3) _mm_storeu_ps(out, pixel);
#endif
  for (; x < x1; ++x, out += 3) out[0] = back[0], out[1] = back[1], out[2] = back[2];
}

/// One pixel laid over the background in linear light: premultiplied
/// colour `in`, alpha `alpha`. The filters overshoot a little at edges:
/// alpha and colours are clamped to 0 to 1.
MUG_HOT void Composite(const float* back, const float* in, float alpha, float* linear) {
  const float clear = 1 - Clamp(alpha, 0.0f, 1.0f);
  linear[0] = Clamp(in[0] + back[0] * clear, 0.0f, 1.0f);
  linear[1] = Clamp(in[1] + back[1] * clear, 0.0f, 1.0f);
  linear[2] = Clamp(in[2] + back[2] * clear, 0.0f, 1.0f);
}

/// Composite on each of the n pixels of one row of the resampler's output
/// (`channels` floats a pixel, 3 for an opaque region: alpha 1), into the
/// face pixels at linear; the same operations in the same order, the three
/// channels of a pixel at once. With three channels the fourth float read
/// after the row's last pixel is still within `in`'s buffer, which holds
/// four floats a pixel. Each pixel but the row's last is written as four
/// floats, the fourth of which the next pixel then overwrites.
void CompositeRow(const float* back, const float* in, int channels, int n, float* linear) {
#if MUG_SSE2
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128 background = _mm_setr_ps(back[0], back[1], back[2], 0.0f);
  for (int x = 0; x < n; ++x, in += channels, linear += 3) {
    const __m128 pixel = _mm_loadu_ps(in);
    const __m128 alpha =
        channels == 4 ? _mm_shuffle_ps(pixel, pixel, _MM_SHUFFLE(3, 3, 3, 3)) : one;
    // Clamp: max(v, 0) is 0 for a NaN, then min(v, 1).
    const __m128 clear = _mm_sub_ps(one, _mm_min_ps(_mm_max_ps(alpha, zero), one));
    const __m128 value =
        _mm_min_ps(_mm_max_ps(_mm_add_ps(pixel, _mm_mul_ps(background, clear)), zero), one);
    if (x + 1 < n) {
      _mm_storeu_ps(linear, value);
    } else {
      _mm_storel_pi(reinterpret_cast<__m64*>(linear), value);
      _mm_store_ss(linear + 2, _mm_movehl_ps(value, value));
    }
  }
#else
  for (int x = 0; x < n; ++x, in += channels, linear += 3) {
    Composite(back, in, channels == 4 ? in[3] : 1.0f, linear);
  }
#endif
}

}  // namespace

void ReleaseFitScratch() {
  delete[] scratch.floats;
  scratch = Scratch{};
}

void FittedSrgb(const float linear[kFacePixels * 3], uint8_t srgb[kFacePixels * 3]) {
  for (std::size_t i = 0; i < kFacePixels * 3; ++i) srgb[i] = LinearToSrgb(linear[i]);
}

bool FitToFace(const platform::RgbaImage& image, const CropRect& region, FitMode mode,
               int background, float linear[kFacePixels * 3], std::string* reason) {
  const FitGeometry fit = ComputeFit(region.width, region.height, mode);
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  const uint8_t* origin = image.rgba.data() + static_cast<std::size_t>(region.y) * stride +
                          static_cast<std::size_t>(region.x) * 4;
  const float* to_linear = SrgbLinearTable().data();
  float back[3];
  BankColourLinear(background, back);

  // The face around the fitted rectangle.
  for (int y = 0; y < kFaceHeight; ++y) {
    if (y < fit.face_y || y >= fit.face_y + fit.face_height) {
      FillBackground(back, y, 0, kFaceWidth, linear);
    } else {
      FillBackground(back, y, 0, fit.face_x, linear);
      FillBackground(back, y, fit.face_x + fit.face_width, kFaceWidth, linear);
    }
  }
  const auto face_offset = [&](int x, int y) {
    return (static_cast<std::size_t>(y + fit.face_y) * kFaceWidth + x + fit.face_x) * 3;
  };

  if (IsOneToOne(fit)) {
    // Copied: an opaque pixel is its linear value (which LinearToSrgb
    // turns back into the pixel), a clear one the background.
    const uint8_t* from = origin + static_cast<std::size_t>(fit.source_y) * stride +
                          static_cast<std::size_t>(fit.source_x) * 4;
    for (int y = 0; y < fit.face_height; ++y) {
      for (int x = 0; x < fit.face_width; ++x) {
        const uint8_t* in = from + y * stride + x * 4;
        const std::size_t p = face_offset(x, y);
        const uint8_t a = in[3];
        if (a == 255) {
          // (The next pixel of the row is written after this one.)
          OpaqueLinear(to_linear, in, x + 1 < fit.face_width, linear + p);
        } else if (a == 0) {
          for (int c = 0; c < 3; ++c) linear[p + c] = back[c];
        } else {
          float premultiplied[4];
          Premultiply(to_linear, in, premultiplied);
          Composite(back, premultiplied, premultiplied[3], linear + p);
        }
      }
    }
    return true;
  }

  // Resampled by stb_image_resize: Mitchell when shrinking, Catmull-Rom
  // when enlarging, the edges clamped, the region given in [0, 1]. An
  // opaque region goes as three channels, any other as premultiplied RGBA.
  const auto w = static_cast<double>(region.width);
  const auto h = static_cast<double>(region.height);
  const auto s0 = static_cast<float>(fit.source_x / w);
  const auto t0 = static_cast<float>(fit.source_y / h);
  const auto s1 = static_cast<float>((fit.source_x + fit.source_width) / w);
  const auto t1 = static_cast<float>((fit.source_y + fit.source_height) / h);
  const int width = static_cast<int>(region.width);
  const int height = static_cast<int>(region.height);
  // (On the stack: the face rectangle is at most 64 x 80.)
  std::array<float, kFacePixels * 4> fitted;
  int ok;
  int channels = 4;
  if (region.width * region.height <= kFloatSourcePixels) {
    const bool opaque = AllOpaque(origin, stride, width, height);
    channels = opaque ? 3 : 4;
    float* source = SourceBuffer(static_cast<std::size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = origin + y * stride;
      float* out = source + static_cast<std::size_t>(y) * width * channels;
      if (opaque) {
        const bool last_row = y + 1 == height;
        for (int x = 0; x < width; ++x) {
          OpaqueLinear(to_linear, row + x * 4, !last_row || x + 1 < width, out + x * 3);
        }
      } else {
        for (int x = 0; x < width; ++x) Premultiply(to_linear, row + x * 4, out + x * 4);
      }
    }
    ok = stbir_resize_region(source, width, height, 0, fitted.data(), fit.face_width,
                             fit.face_height, 0, STBIR_TYPE_FLOAT, channels,
                             opaque ? STBIR_ALPHA_CHANNEL_NONE : 3,
                             opaque ? 0 : STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP,
                             STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT,
                             STBIR_COLORSPACE_LINEAR, nullptr, s0, t0, s1, t1);
  } else {
    // Straight alpha in, weighted by alpha and filtered in linear light by
    // stb_image_resize, straight alpha out.
    std::array<uint8_t, kFacePixels * 4> straight;
    ok = stbir_resize_region(origin, width, height, static_cast<int>(stride), straight.data(),
                             fit.face_width, fit.face_height, 0, STBIR_TYPE_UINT8, 4, 3, 0,
                             STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
                             STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_SRGB, nullptr, s0, t0, s1, t1);
    const std::size_t fitted_pixels = static_cast<std::size_t>(fit.face_width) * fit.face_height;
    for (std::size_t i = 0; i < fitted_pixels; ++i) {
      Premultiply(to_linear, straight.data() + i * 4, fitted.data() + i * 4);
    }
  }
  if (!ok) {
    *reason = "out of memory while scaling the picture";
    return false;
  }

  // Laid over the background in linear light; an opaque region (alpha 1)
  // covers it wholly.
  for (int y = 0; y < fit.face_height; ++y) {
    const float* in = fitted.data() + static_cast<std::size_t>(y) * fit.face_width * channels;
    const std::size_t p = face_offset(0, y);
    CompositeRow(back, in, channels, fit.face_width, linear + p);
  }
  return true;
}
