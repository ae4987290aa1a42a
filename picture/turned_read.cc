/*
 * Maps each output pixel back into the source instead of pushing source pixels forward, so a turn
 * leaves no holes. The sizes and the point grid are settled first. Then each grid point is rotated
 * about the region's centre, scaled to source pixels, blended from four neighbours and summed.
 * Sums stay in premultiplied linear light until the end, where each is divided by its alpha and
 * encoded back to sRGB.
 */
#include "picture/turned_read.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <vector>

#include "messages/message_codes.h"
#include "picture/exact_math.h"
#include "picture/linear_light.h"

namespace {

/// A point of the picture, premultiplied linear RGB and alpha.
struct Sample {
  float r = 0, g = 0, b = 0, a = 0;
};

}  // namespace

bool ReadThroughTurn(const platform::RgbaImage& picture, int64_t full_width, int64_t full_height,
                     const TurnedRegion& region, platform::RgbaImage* out,
                     messages::Message* reason) {
  const CropRect& rect = region.rect;
  // The picture's pixels a full-size pixel, each way.
  const double scale_x = static_cast<double>(picture.width) / static_cast<double>(full_width);
  const double scale_y = static_cast<double>(picture.height) / static_cast<double>(full_height);
  // The region's size in the picture's pixels, and how many of them (each
  // way) go into a pixel made.
  const double rows = static_cast<double>(rect.height) * scale_y;
  // Rounding up keeps the height within the limit: 1,000 rows over 320 is 3.125, so step is 4 and
  // the height 250.
  const auto step = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(rows / kTurnedMaxRows)));
  const int64_t height = std::max<int64_t>(1, std::llround(rows / static_cast<double>(step)));
  const int64_t width = std::max<int64_t>(
      1, std::llround(static_cast<double>(rect.width) * scale_x / static_cast<double>(step)));

  try {
    // out must be a different image from picture, because it is overwritten here before any source
    // pixel is read.
    out->width = static_cast<int32_t>(width);
    out->height = static_cast<int32_t>(height);
    out->rgba.assign(static_cast<std::size_t>(width * height) * 4, 0);
  } catch (const std::bad_alloc&) {
    *reason = msg::picture_no_memory_turned();
    return false;
  }

  double cos = 1, sin = 0;
  exact::CosSin(region.turn, 3600, &cos, &sin);
  const double centre_x = static_cast<double>(rect.x) + static_cast<double>(rect.width) / 2;
  const double centre_y = static_cast<double>(rect.y) + static_cast<double>(rect.height) / 2;
  // A made pixel's points, in full-size pixels of the unturned region.
  const double point_x = static_cast<double>(rect.width) / static_cast<double>(width * step);
  // Dividing by the rounded size makes the points span the region exactly: 333 rows at step 2 give
  // 167 made rows, so 334 points about 0.997 apart.
  const double point_y = static_cast<double>(rect.height) / static_cast<double>(height * step);
  const std::array<float, 256>& linear = SrgbLinearTable();
  const int64_t last_x = picture.width - 1, last_y = picture.height - 1;
  const auto pixel = [&](int64_t x, int64_t y) {
    const uint8_t* p = &picture.rgba[static_cast<std::size_t>(y * picture.width + x) * 4];
    const float a = p[3] * (1.0f / 255);
    // Weighting colour by alpha keeps the hidden colour of transparent pixels out of the blend.
    return Sample{linear[p[0]] * a, linear[p[1]] * a, linear[p[2]] * a, a};
  };
  // One point (in full-size pixels of the picture), read bilinearly between
  // the centres of the picture's pixels; transparent outside the picture.
  const auto read = [&](double x, double y) {
    // Written as a negated test so that a NaN coordinate also ends here, before the casts to
    // integer.
    if (!(x >= 0 && y >= 0 && x <= static_cast<double>(full_width) &&
          y <= static_cast<double>(full_height))) {
      return Sample{};
    }
    // Pixel i has its centre at i + 0.5, so at full scale x = 7.5 gives px = 7 with weight 0:
    // pixel 7 unchanged.
    const double px = x * scale_x - 0.5, py = y * scale_y - 0.5;
    const double fx = std::floor(px), fy = std::floor(py);
    const auto x0 = static_cast<int64_t>(fx), y0 = static_cast<int64_t>(fy);
    const auto wx = static_cast<float>(px - fx), wy = static_cast<float>(py - fy);
    // Within half a pixel of the border one neighbour falls outside; clamping repeats the edge
    // pixel, so the border doesn't fade.
    const int64_t xa = std::clamp<int64_t>(x0, 0, last_x),
                  xb = std::clamp<int64_t>(x0 + 1, 0, last_x);
    const int64_t ya = std::clamp<int64_t>(y0, 0, last_y),
                  yb = std::clamp<int64_t>(y0 + 1, 0, last_y);
    const Sample s00 = pixel(xa, ya), s10 = pixel(xb, ya), s01 = pixel(xa, yb), s11 = pixel(xb, yb);
    const auto mix = [&](float v00, float v10, float v01, float v11) {
      const float top = v00 + (v10 - v00) * wx, bottom = v01 + (v11 - v01) * wx;
      return top + (bottom - top) * wy;
    };
    return Sample{mix(s00.r, s10.r, s01.r, s11.r), mix(s00.g, s10.g, s01.g, s11.g),
                  mix(s00.b, s10.b, s01.b, s11.b), mix(s00.a, s10.a, s01.a, s11.a)};
  };

  const float share = 1.0f / static_cast<float>(step * step);
  for (int64_t y = 0; y < height; ++y) {
    uint8_t* row = &out->rgba[static_cast<std::size_t>(y * width) * 4];
    // row advances in the loop header, so the continue below still moves it on.
    for (int64_t x = 0; x < width; ++x, row += 4) {
      Sample sum;
      for (int64_t j = 0; j < step; ++j) {
        // The point's place in the unturned region, from its centre.
        const double v = (static_cast<double>(y * step + j) + 0.5) * point_y -
                         static_cast<double>(rect.height) / 2;
        for (int64_t i = 0; i < step; ++i) {
          const double u = (static_cast<double>(x * step + i) + 0.5) * point_x -
                           static_cast<double>(rect.width) / 2;
          // With y pointing down, a positive sine lowers points to the right: at turn 100, u = 30
          // reads about 29.5 right and 5.2 down.
          const Sample s = read(centre_x + u * cos - v * sin, centre_y + u * sin + v * cos);
          sum.r += s.r, sum.g += s.g, sum.b += s.b, sum.a += s.a;
        }
      }
      const float alpha = sum.a * share;
      if (alpha <= 0) continue;  // transparent, as assigned
      // The share cancels out of colour over alpha, so the raw sums serve. A pixel with half its
      // points outside an opaque picture gets alpha 128 and undarkened colour.
      const float unmultiply = 1.0f / sum.a;
      row[0] = LinearToSrgb(sum.r * unmultiply);
      row[1] = LinearToSrgb(sum.g * unmultiply);
      row[2] = LinearToSrgb(sum.b * unmultiply);
      row[3] = static_cast<uint8_t>(std::min(255.0f, alpha * 255 + 0.5f));
    }
  }
  return true;
}
