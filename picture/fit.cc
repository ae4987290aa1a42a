#include "picture/fit.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "messages/message_codes.h"
#include "picture/bank_colours.h"
#include "picture/orientation.h"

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

/// The boxes' sums, kept from one picture to the next on each thread and
/// only grown, so that a picture costs no allocation and no fresh pages
/// for them. Plain data, freed by ReleaseFaceScratch: a thread_local with
/// a destructor crashes as its thread ends under mingw-w64's static
/// winpthreads (the destructor runs after its storage is gone).
struct Scratch {
  float* floats = nullptr;
  std::size_t capacity = 0;
};
thread_local Scratch scratch;

float* SumsBuffer(std::size_t floats) {
  if (scratch.capacity < floats) {
    ReleaseFitScratch();
    scratch.floats = new float[floats];
    scratch.capacity = floats;
  }
  return scratch.floats;
}

#if !MUG_SSE2
/// Premultiplied linear RGBA of one 8-bit sRGB pixel with straight alpha
/// (the scalar form of what FaceFit::Row does four floats at a time).
void Premultiply(const float* to_linear, const uint8_t* in, float* out) {
  const float alpha = in[3] * (1.0f / 255);
  out[0] = to_linear[in[0]] * alpha;
  out[1] = to_linear[in[1]] * alpha;
  out[2] = to_linear[in[2]] * alpha;
  out[3] = alpha;
}
#endif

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

#if !MUG_SSE2
/// One pixel laid over the background in linear light: premultiplied
/// colour `in`, alpha `alpha`. The filters overshoot a little at edges:
/// alpha and colours are clamped to 0 to 1.
MUG_HOT void Composite(const float* back, const float* in, float alpha, float* linear) {
  const float clear = 1 - Clamp(alpha, 0.0f, 1.0f);
  linear[0] = Clamp(in[0] + back[0] * clear, 0.0f, 1.0f);
  linear[1] = Clamp(in[1] + back[1] * clear, 0.0f, 1.0f);
  linear[2] = Clamp(in[2] + back[2] * clear, 0.0f, 1.0f);
}
#endif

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

FaceFit::FaceFit(const FaceSettings& settings, int orientation, FitReduction reduction)
    : settings_(settings), reduction_(reduction) {
  // Upright (x, y) from stored (sx, sy), e.g. 6: sx = y, sy = height - 1 - x.
  const Orientation turn = Orientation::FromExif(orientation);
  transposed_ = turn.transposed;
  reversed_x_ = turn.reversed_x;
  reversed_y_ = turn.reversed_y;
}

bool CropInside(const CropRect& c, int64_t width, int64_t height, messages::Message* reason) {
  // Each test keeps the sums inside 64 bits, whatever the numbers.
  if (c.x < 0 || c.y < 0 || c.width < 1 || c.height < 1 || c.x >= width || c.y >= height ||
      c.width > width - c.x || c.height > height - c.y) {
    *reason =
        msg::picture_crop_outside(std::to_string(c.x) + "," + std::to_string(c.y) + "," +
                                      std::to_string(c.width) + "," + std::to_string(c.height),
                                  width, height);
    return false;
  }
  return true;
}

bool FaceFit::Size(int64_t width, int64_t height, int* scale, messages::Message* reason) {
  upright_width_ = transposed_ ? height : width;
  upright_height_ = transposed_ ? width : height;
  region_ = CropRect{0, 0, upright_width_, upright_height_};
  if (settings_.crop) {
    if (!CropInside(*settings_.crop, upright_width_, upright_height_, reason)) return false;
    region_ = *settings_.crop;
  }
  fit_ = ComputeFit(region_.width, region_.height, settings_.fit);
  // The largest scale at which what is shown keeps twice the face
  // rectangle's pixels in each direction; a face-sized region is copied.
  *scale = 1;
  if (!IsOneToOne(fit_)) {
    for (int s = 8; s > 1; s /= 2) {
      if (s <= reduction_.max_scale && fit_.source_width / s >= 2.0 * fit_.face_width &&
          fit_.source_height / s >= 2.0 * fit_.face_height) {
        *scale = s;
        break;
      }
    }
  }
  return true;
}

namespace {

/// One direction of the window: the decoded pixels [first, last) along an
/// upright axis, grouped in boxes of `box` pixels from first.
struct Span {
  int64_t first = 0, last = 0, box = 1;
  double origin = 0;  // the upright full-size coordinate where first begins
};

/// The span that holds the full-size upright range [from, to) of an axis
/// whose full size is `full` and decoded size `decoded` at `scale`;
/// `reversed` when the stored axis runs the other way, which moves the
/// decoded grid by what the rounding up added.
Span SpanOf(double from, double to, int64_t full, int64_t decoded, int scale, bool reversed,
            int64_t box) {
  const double shift = reversed ? static_cast<double>(decoded * scale - full) : 0.0;
  Span span;
  span.first =
      std::clamp<int64_t>(static_cast<int64_t>(std::floor((from + shift) / scale)), 0, decoded - 1);
  span.last = std::clamp<int64_t>(static_cast<int64_t>(std::ceil((to + shift) / scale)),
                                  span.first + 1, decoded);
  span.box = std::max<int64_t>(1, box);
  // Whole boxes, where the picture has the pixels.
  const int64_t boxes = (span.last - span.first + span.box - 1) / span.box;
  span.last = std::min(decoded, span.first + boxes * span.box);
  span.origin = static_cast<double>(span.first * scale) - shift;
  return span;
}

}  // namespace

void FaceFit::Window(int scale, int64_t width, int64_t height, platform::RowWindow* window) {
  scale_ = scale;
  const int64_t decoded_width = transposed_ ? height : width;  // upright
  const int64_t decoded_height = transposed_ ? width : height;
  const bool copied = IsOneToOne(fit_);
  // What is shown, and around it what the resampler's filter reaches (two
  // of its pixels, at least two of the picture's), within the region.
  const double shown_x = static_cast<double>(region_.x) + fit_.source_x;
  const double shown_y = static_cast<double>(region_.y) + fit_.source_y;
  const double ratio =
      std::max({1.0, fit_.source_width / fit_.face_width, fit_.source_height / fit_.face_height});
  const double margin = copied ? 0.0 : std::ceil(2 * ratio) + 2;
  const auto x0 = static_cast<double>(region_.x), y0 = static_cast<double>(region_.y);
  const double from_x = std::max(x0, shown_x - margin);
  const double to_x =
      std::min(x0 + static_cast<double>(region_.width), shown_x + fit_.source_width + margin);
  const double from_y = std::max(y0, shown_y - margin);
  const double to_y =
      std::min(y0 + static_cast<double>(region_.height), shown_y + fit_.source_height + margin);
  // Boxes that keep at least four times the face rectangle's pixels in
  // each direction, so that the resampler still does most of the work (with
  // two, sharp drawings came out a little softer than from every pixel).
  const auto box = [&](double shown, int face) {
    if (copied || !reduction_.boxes) return int64_t{1};
    return static_cast<int64_t>(std::floor(shown / scale / (4.0 * face)));
  };
  const Span across = SpanOf(from_x, to_x, upright_width_, decoded_width, scale, reversed_x_,
                             box(fit_.source_width, fit_.face_width));
  const Span down = SpanOf(from_y, to_y, upright_height_, decoded_height, scale, reversed_y_,
                           box(fit_.source_height, fit_.face_height));
  box_x_ = across.box;
  box_y_ = down.box;
  box_columns_ = (across.last - across.first + box_x_ - 1) / box_x_;
  box_rows_ = (down.last - down.first + box_y_ - 1) / box_y_;
  origin_x_ = across.origin;
  origin_y_ = down.origin;

  // The window as stored: an axis that runs the other way counts from the
  // far end.
  const auto stored = [](const Span& span, int64_t decoded, bool reversed) {
    return reversed ? std::pair{decoded - span.last, decoded - span.first}
                    : std::pair{span.first, span.last};
  };
  const auto [ax0, ax1] = stored(across, decoded_width, reversed_x_);
  const auto [dy0, dy1] = stored(down, decoded_height, reversed_y_);
  *window = transposed_ ? platform::RowWindow{dy0, dy1, ax0, ax1}
                        : platform::RowWindow{ax0, ax1, dy0, dy1};

  // Each stored pixel's box: along the upright axis it lies on.
  const auto boxes_along = [](const Span& span, int64_t decoded, bool reversed, int64_t from,
                              int64_t to, int64_t step, std::vector<int32_t>* out) {
    out->resize(static_cast<std::size_t>(to - from));
    for (int64_t i = from; i < to; ++i) {
      const int64_t upright = reversed ? decoded - 1 - i : i;
      (*out)[static_cast<std::size_t>(i - from)] =
          static_cast<int32_t>((upright - span.first) / span.box * step);
    }
  };
  const auto pixels_of = [](const Span& span, int64_t count, std::vector<int32_t>* out) {
    out->resize(static_cast<std::size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
      const int64_t begin = span.first + i * span.box;
      (*out)[static_cast<std::size_t>(i)] =
          static_cast<int32_t>(std::min(span.last, begin + span.box) - begin);
    }
  };
  try {
    sums_count_ = static_cast<std::size_t>(box_columns_ * box_rows_ * 4);
    sums_ = SumsBuffer(sums_count_);
    // A box of one pixel is written once, not summed: only larger boxes
    // start from zero.
    if (box_x_ > 1 || box_y_ > 1) std::fill_n(sums_, sums_count_, 0.0f);
    pixels_of(across, box_columns_, &column_pixels_);
    pixels_of(down, box_rows_, &row_pixels_);
    first_row_ = window->y0;
    if (transposed_) {
      boxes_along(down, decoded_height, reversed_y_, window->x0, window->x1, box_columns_,
                  &box_of_column_);
      boxes_along(across, decoded_width, reversed_x_, window->y0, window->y1, 1, &box_of_row_);
    } else {
      boxes_along(across, decoded_width, reversed_x_, window->x0, window->x1, 1, &box_of_column_);
      boxes_along(down, decoded_height, reversed_y_, window->y0, window->y1, box_columns_,
                  &box_of_row_);
    }
  } catch (const std::bad_alloc&) {
    no_memory_ = true;
    box_of_column_.clear();
    box_of_row_.clear();
  }
}

void FaceFit::Row(int64_t y, const uint8_t* rgba) {
  const auto row = static_cast<std::size_t>(y - first_row_);
  if (row >= box_of_row_.size()) return;
  float* const sums = sums_ + static_cast<std::size_t>(box_of_row_[row]) * 4;
  const float* to_linear = SrgbLinearTable().data();
  const int32_t* box = box_of_column_.data();
  const std::size_t count = box_of_column_.size();
  if (box_x_ == 1 && box_y_ == 1) {
    // A box a pixel: each written once (along the row, or down a column of
    // boxes when the picture is turned), the alphas' AND kept for Finish.
    uint8_t alphas = 0xFF;
    for (std::size_t i = 0; i < count; ++i) {
      const uint8_t* px = rgba + i * 4;
      alphas &= px[3];
      float* into = sums + static_cast<std::size_t>(box[i]) * 4;
#if MUG_SSE2
      const __m128 colour = _mm_setr_ps(to_linear[px[0]], to_linear[px[1]], to_linear[px[2]], 1);
      _mm_storeu_ps(into, _mm_mul_ps(colour, _mm_set1_ps(px[3] * (1.0f / 255))));
#else
      Premultiply(to_linear, px, into);
#endif
    }
    alphas_ &= alphas;
    return;
  }
  // Neighbouring pixels mostly share a box: summed in registers, added to
  // the box's sums when the next box begins.
  std::size_t i = 0;
  while (i < count) {
    const int32_t current = box[i];
    float* into = sums + static_cast<std::size_t>(current) * 4;
#if MUG_SSE2
    __m128 sum = _mm_setzero_ps();
    for (; i < count && box[i] == current; ++i) {
      const uint8_t* px = rgba + i * 4;
      const __m128 colour = _mm_setr_ps(to_linear[px[0]], to_linear[px[1]], to_linear[px[2]], 1);
      sum = _mm_add_ps(sum, _mm_mul_ps(colour, _mm_set1_ps(px[3] * (1.0f / 255))));
    }
    _mm_storeu_ps(into, _mm_add_ps(_mm_loadu_ps(into), sum));
#else
    float sum[4] = {0, 0, 0, 0};
    for (; i < count && box[i] == current; ++i) {
      float pixel[4];
      Premultiply(to_linear, rgba + i * 4, pixel);
      for (int c = 0; c < 4; ++c) sum[c] += pixel[c];
    }
    for (int c = 0; c < 4; ++c) into[c] += sum[c];
#endif
  }
}

bool FaceFit::Finish(float linear[kFacePixels * 3], messages::Message* reason) {
  if (no_memory_ || sums_ == nullptr) {
    *reason = msg::picture_no_memory_scaling();
    return false;
  }
  float back[3];
  BankColourLinear(settings_.background, back);
  const FitGeometry& fit = fit_;

  // The face around the fitted rectangle.
  for (int y = 0; y < kFaceHeight; ++y) {
    if (y < fit.face_y || y >= fit.face_y + fit.face_height) {
      FillBackground(back, y, 0, kFaceWidth, linear);
    } else {
      FillBackground(back, y, 0, fit.face_x, linear);
      FillBackground(back, y, fit.face_x + fit.face_width, kFaceWidth, linear);
    }
  }
  const auto face_offset = [&](int y) {
    return (static_cast<std::size_t>(y + fit.face_y) * kFaceWidth + fit.face_x) * 3;
  };

  // Each box's mean; an opaque picture's alphas sum to exactly their
  // count. A box of one pixel is its own mean, and its picture is opaque
  // when every alpha was 255.
  bool opaque = alphas_ == 0xFF;
  if (box_x_ > 1 || box_y_ > 1) {
    const auto columns = static_cast<std::size_t>(box_columns_);
    for (std::size_t r = 0; r < row_pixels_.size(); ++r) {
      float* box = &sums_[r * columns * 4];
      for (std::size_t c = 0; c < columns; ++c, box += 4) {
        const auto count = static_cast<float>(row_pixels_[r] * column_pixels_[c]);
        opaque &= box[3] == count;
        const float mean = 1.0f / count;
        for (int k = 0; k < 4; ++k) box[k] *= mean;
      }
    }
  }

  // (On the stack: the face rectangle is at most 64 x 80.)
  std::array<float, kFacePixels * 4> fitted;
  const float* rows = fitted.data();
  int channels = 4;
  if (IsOneToOne(fit)) {
    // Copied: the boxes are the shown pixels, one for one.
    rows = sums_;
  } else {
    // Resampled by stb_image_resize: Mitchell when shrinking, Catmull-Rom
    // when enlarging, the edges clamped, what is shown given in [0, 1] of
    // the boxes. Opaque boxes go as three channels, any others as
    // premultiplied RGBA.
    if (opaque) {
      channels = 3;
      for (std::size_t i = 0; i < sums_count_ / 4; ++i) {
        for (int k = 0; k < 3; ++k) sums_[i * 3 + k] = sums_[i * 4 + k];
      }
    }
    const double across = static_cast<double>(scale_ * box_x_) * box_columns_;
    const double down = static_cast<double>(scale_ * box_y_) * box_rows_;
    const double shown_x = static_cast<double>(region_.x) + fit.source_x - origin_x_;
    const double shown_y = static_cast<double>(region_.y) + fit.source_y - origin_y_;
    const auto s0 = static_cast<float>(shown_x / across);
    const auto t0 = static_cast<float>(shown_y / down);
    const auto s1 = static_cast<float>((shown_x + fit.source_width) / across);
    const auto t1 = static_cast<float>((shown_y + fit.source_height) / down);
    const int ok = stbir_resize_region(
        sums_, static_cast<int>(box_columns_), static_cast<int>(box_rows_), 0, fitted.data(),
        fit.face_width, fit.face_height, 0, STBIR_TYPE_FLOAT, channels,
        opaque ? STBIR_ALPHA_CHANNEL_NONE : 3, opaque ? 0 : STBIR_FLAG_ALPHA_PREMULTIPLIED,
        STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT,
        STBIR_COLORSPACE_LINEAR, nullptr, s0, t0, s1, t1);
    if (!ok) {
      *reason = msg::picture_no_memory_scaling();
      return false;
    }
  }

  // Laid over the background in linear light; an opaque pixel (alpha 1)
  // covers it wholly.
  for (int y = 0; y < fit.face_height; ++y) {
    const float* in = rows + static_cast<std::size_t>(y) * fit.face_width * channels;
    CompositeRow(back, in, channels, fit.face_width, linear + face_offset(y));
  }
  return true;
}

bool FeedRows(const platform::RgbaImage& image, platform::RowSink* sink,
              messages::Message* reason) {
  int scale = 1;
  if (!sink->Size(image.width, image.height, &scale, reason)) return false;
  platform::RowWindow window;
  sink->Window(1, image.width, image.height, &window);
  platform::FeedWindow(image.rgba.data(), image.width, window, sink);
  return true;
}

bool FitToFace(const platform::RgbaImage& image, const CropRect& region, FitMode mode,
               int background, float linear[kFacePixels * 3], messages::Message* reason,
               FitReduction reduction) {
  FaceSettings settings;
  settings.fit = mode;
  settings.background = background;
  settings.crop = region;
  FaceFit fit(settings, 1, reduction);
  return FeedRows(image, &fit, reason) && fit.Finish(linear, reason);
}
