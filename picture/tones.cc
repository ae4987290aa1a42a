#include "picture/tones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "picture/linear_light.h"
#include "platform/vector.h"

namespace {

constexpr std::size_t kPixels = static_cast<std::size_t>(kFaceWidth) * kFaceHeight;

/// The curve's table: kSteps + 1 points (ApplyCurve).
constexpr int kSteps = 256;

/// The pixels left out at each end by levels: 5 per mille of the face.
constexpr int kLevelsClip = static_cast<int>(kPixels * 5 / 1000);

/// Levels stretch nothing narrower than this, in 8-bit levels.
constexpr int kLevelsLeastRange = 8;

/// value within lo to hi; a NaN becomes `otherwise`.
double Within(double value, double lo, double hi, double otherwise) {
  return std::isnan(value) ? otherwise : std::clamp(value, lo, hi);
}

/// The sRGB curve both ways (exactly 1 at 1, which the formula misses by
/// a rounding).
double Encode(double linear) {
  if (linear >= 1) return 1;
  return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

double Decode(double encoded) {
  return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

/// The curve of the header, on an encoded value.
struct Curve {
  double lo = 0, hi = 1;  // levels
  double exponent = 1;    // 1 / gamma
  double brightness = 0;
  double contrast = 0;
  double slant = 1;  // tan((contrast + 1) pi / 4), but exactly 1 for a contrast of 0

  bool Identity() const {
    return lo == 0 && hi == 1 && exponent == 1 && brightness == 0 && contrast == 0;
  }

  double operator()(double v) const {
    v = std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
    if (exponent != 1) v = std::pow(v, exponent);
    v = brightness < 0 ? v * (1 + brightness) : v + (1 - v) * brightness;
    v = (v - 0.5) * slant + 0.5;
    return std::clamp(v, 0.0, 1.0);
  }
};

/// Levels' ends, as encoded values: those of the luminance once the
/// darkest and the lightest kLevelsClip pixels are left out; left at 0 and
/// 1 for a flat face. The pixels are counted in bins of the square root of
/// their luminance, fine enough (a third of an 8-bit level at most) and
/// cheap, and in the same order as their encoded values.
void AutoLevels(const float* linear, Curve* curve) {
  constexpr int kBins = 1024;
  std::array<int, kBins> count{};
  for (std::size_t p = 0; p < kPixels; ++p) {
    const float* rgb = linear + p * 3;
    const float root = std::sqrt(Clamp(Luminance(rgb[0], rgb[1], rgb[2]), 0.0f, 1.0f));
    ++count[std::min(static_cast<int>(root * kBins), kBins - 1)];
  }
  int lo = 0, hi = kBins - 1;
  for (int seen = 0; lo < kBins - 1 && (seen += count[lo]) <= kLevelsClip;) ++lo;
  for (int seen = 0; hi > 0 && (seen += count[hi]) <= kLevelsClip;) --hi;
  // From the lower edge of lo's bin to the upper edge of hi's.
  const auto edge = [](int bin) {
    const double root = static_cast<double>(bin) / kBins;
    return Encode(root * root);
  };
  const double from = edge(lo), to = edge(hi + 1);
  if (to - from < kLevelsLeastRange / 255.0) return;
  curve->lo = from;
  curve->hi = to;
}

/// Entries i and i + 1 of the curve's table, for one 8-byte read.
struct Segment {
  alignas(8) float here;
  float next;
};

/// The curve's table spans levels' lo to hi (the whole range when levels
/// are off) in even steps of the square root of the linear value, so that
/// levels' bends, where the curve meets black and white, fall on its ends;
/// beyond them the curve is flat. A value's place in it: (sqrt(v) - from)
/// times scale, from 0 to kSteps.
void ApplyCurve(const Curve& curve, float* linear) {
  const double from = std::sqrt(Decode(curve.lo)), to = std::sqrt(Decode(curve.hi));
  std::array<float, kSteps + 1> table;
  for (int i = 0; i <= kSteps; ++i) {
    const double root = i == kSteps ? to : from + (to - from) * i / kSteps;
    table[i] = static_cast<float>(Decode(curve(Encode(root * root))));
  }
  // The last segment is that of the table's end, whose fraction is 0.
  std::array<Segment, kSteps + 1> segments;
  for (int i = 0; i <= kSteps; ++i) segments[i] = {table[i], table[std::min(i + 1, kSteps)]};
  const auto start = static_cast<float>(from);
  const auto scale = static_cast<float>(kSteps / (to - from));
  constexpr auto kLast = static_cast<float>(kSteps);
  constexpr std::size_t kValues = kPixels * 3;
#if MUG_SSE2
  // Four values at a time: the same operations as the scalar loop, lane by
  // lane, the table read for each lane.
  static_assert(kValues % 4 == 0);
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), last = _mm_set1_ps(kLast);
  const __m128 start4 = _mm_set1_ps(start), scale4 = _mm_set1_ps(scale);
  const auto segment = [&segments](int k) {
    uint64_t both;
    std::memcpy(&both, &segments[static_cast<std::size_t>(k)], sizeof both);
    return _mm_castsi128_ps(_mm_set_epi64x(0, static_cast<long long>(both)));
  };
  for (std::size_t i = 0; i < kValues; i += 4) {
    // max gives its second operand for a NaN: a NaN becomes 0, as in Clamp.
    const __m128 value = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(linear + i), zero), one);
    const __m128 place = _mm_mul_ps(_mm_sub_ps(_mm_sqrt_ps(value), start4), scale4);
    const __m128 at = _mm_min_ps(_mm_max_ps(place, zero), last);
    const __m128i step = _mm_cvttps_epi32(at);  // 0 to kSteps: the low 16 bits of each lane
    const __m128 fraction = _mm_sub_ps(at, _mm_cvtepi32_ps(step));
    const __m128 s01 =
        _mm_unpacklo_ps(segment(_mm_extract_epi16(step, 0)), segment(_mm_extract_epi16(step, 2)));
    const __m128 s23 =
        _mm_unpacklo_ps(segment(_mm_extract_epi16(step, 4)), segment(_mm_extract_epi16(step, 6)));
    const __m128 here = _mm_movelh_ps(s01, s23), next = _mm_movehl_ps(s23, s01);
    _mm_storeu_ps(linear + i, _mm_add_ps(here, _mm_mul_ps(_mm_sub_ps(next, here), fraction)));
  }
#else
  for (std::size_t i = 0; i < kValues; ++i) {
    const float place = (std::sqrt(Clamp(linear[i], 0.0f, 1.0f)) - start) * scale;
    const float at = Clamp(place, 0.0f, kLast);
    const auto step = static_cast<int>(at);
    const float fraction = at - static_cast<float>(step);
    const Segment& s = segments[static_cast<std::size_t>(step)];
    linear[i] = s.here + (s.next - s.here) * fraction;
  }
#endif
}

/// A Gaussian of one pixel, exp(-i^2 / 2) for i = 0 to 3, its taps summing
/// to 1: constants, so that every machine blurs with the same numbers.
constexpr double kBlurSum =
    1 + 2 * (0.60653065971263342 + 0.13533528323661270 + 0.011108996538242306);
constexpr std::array<float, 4> kBlurTaps = {
    static_cast<float>(1 / kBlurSum),
    static_cast<float>(0.60653065971263342 / kBlurSum),
    static_cast<float>(0.13533528323661270 / kBlurSum),
    static_cast<float>(0.011108996538242306 / kBlurSum),
};

void ApplySharpen(float amount, float* linear) {
  constexpr int kReach = static_cast<int>(kBlurTaps.size()) - 1;
  // Across, then down, each channel; a pixel beyond the edge is the edge's.
  std::array<float, kPixels * 3> across, blurred;
  const auto blur = [](const float* from, float* to, int step, int count, int lines,
                       int line_step) {
    for (int line = 0; line < lines; ++line) {
      for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) {
          const auto at = [&](int k) {
            const int j = std::clamp(k, 0, count - 1);
            return from[static_cast<std::size_t>(line * line_step + j * step) * 3 + c];
          };
          float sum = kBlurTaps[0] * at(i);
          for (int k = 1; k <= kReach; ++k) sum += kBlurTaps[k] * (at(i - k) + at(i + k));
          to[static_cast<std::size_t>(line * line_step + i * step) * 3 + c] = sum;
        }
      }
    }
  };
  blur(linear, across.data(), 1, kFaceWidth, kFaceHeight, kFaceWidth);
  blur(across.data(), blurred.data(), kFaceWidth, kFaceHeight, kFaceWidth, 1);
  for (std::size_t i = 0; i < kPixels * 3; ++i) {
    linear[i] = Clamp(linear[i] + amount * (linear[i] - blurred[i]), 0.0f, 1.0f);
  }
}

void ApplySaturation(float saturation, float* linear) {
  for (std::size_t p = 0; p < kPixels; ++p) {
    float* rgb = linear + p * 3;
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    const float y = Luminance(r, g, b);
    float s = saturation;
    if (s > 1) {
      // No further than the edge: the factor lowered until every channel
      // is within 0 to 1 (never below 1, for a pixel already outside).
      const float top = std::max(r, std::max(g, b)) - y;
      const float bottom = y - std::min(r, std::min(g, b));
      if (y + s * top > 1) s = std::max(1.0f, (1 - y) / top);
      if (y - s * bottom < 0) s = std::max(1.0f, y / bottom);
    }
    rgb[0] = Clamp(y + s * (r - y), 0.0f, 1.0f);
    rgb[1] = Clamp(y + s * (g - y), 0.0f, 1.0f);
    rgb[2] = Clamp(y + s * (b - y), 0.0f, 1.0f);
  }
}

}  // namespace

void ApplyTones(const Tones& tones, float linear[kFaceWidth * kFaceHeight * 3]) {
  Curve curve;
  curve.exponent = 1 / Within(tones.gamma, 0.2, 5, 1);
  curve.brightness = Within(tones.brightness, -1, 1, 0);
  curve.contrast = Within(tones.contrast, -1, 1, 0);
  constexpr double kQuarterPi = 0.78539816339744831;
  if (curve.contrast != 0) curve.slant = std::tan((curve.contrast + 1) * kQuarterPi);
  if (tones.levels) AutoLevels(linear, &curve);
  if (!curve.Identity()) ApplyCurve(curve, linear);
  const auto saturation = static_cast<float>(Within(tones.saturation, 0, 2, 1));
  if (saturation != 1) ApplySaturation(saturation, linear);
  const auto sharpen = static_cast<float>(Within(tones.sharpen, 0, 2, 0));
  if (sharpen != 0) ApplySharpen(sharpen, linear);
}

bool IsGreyFace(const float linear[kFaceWidth * kFaceHeight * 3]) {
  for (std::size_t p = 0; p < kPixels; ++p) {
    const float* rgb = linear + p * 3;
    const int r = LinearToSrgb(rgb[0]), g = LinearToSrgb(rgb[1]), b = LinearToSrgb(rgb[2]);
    if (std::max({r, g, b}) - std::min({r, g, b}) > 2) return false;
  }
  return true;
}

Tones ChooseFaceTones(const float linear[kFaceWidth * kFaceHeight * 3], const Tones& given,
                      const FaceEyes& eyes, const GivenTones& kept) {
  // The skin's box: rows top to bottom, columns left to right.
  double top = kFaceHeight * 0.35, bottom = kFaceHeight * 0.75;
  double left = kFaceWidth * 5.0 / 16, right = kFaceWidth * 11.0 / 16;
  if (eyes.distance >= 4 && std::isfinite(eyes.x) && std::isfinite(eyes.y)) {
    top = eyes.y + eyes.distance / 5;
    bottom = eyes.y + eyes.distance * 6 / 5;
    left = eyes.x - eyes.distance / 2;
    right = eyes.x + eyes.distance / 2;
  }
  // The encoded luminance of each pixel, in 8-bit levels.
  std::array<int, 256> skin{}, face{};
  int skin_count = 0;
  for (int y = 0; y < kFaceHeight; ++y) {
    for (int x = 0; x < kFaceWidth; ++x) {
      const float* rgb = linear + (static_cast<std::size_t>(y) * kFaceWidth + x) * 3;
      const int level = LinearToSrgb(Clamp(Luminance(rgb[0], rgb[1], rgb[2]), 0.0f, 1.0f));
      ++face[static_cast<std::size_t>(level)];
      if (y + 0.5 >= top && y + 0.5 < bottom && x + 0.5 >= left && x + 0.5 < right) {
        ++skin[static_cast<std::size_t>(level)];
        ++skin_count;
      }
    }
  }
  // The level below which a share of the counted pixels lie.
  const auto percentile = [](const std::array<int, 256>& count, int total, double share) {
    int seen = 0, level = 0;
    while (level < 255 && (seen += count[static_cast<std::size_t>(level)]) < share * total) {
      ++level;
    }
    return level;
  };
  const auto steps = [](double value, double lo, double hi) {
    return std::clamp(std::round(value * 20), lo * 20, hi * 20) / 20;
  };
  Tones chosen = given;
  if (!kept.gamma && given.gamma == 1) {
    // v^(1 / gamma) = kFaceSkinTone for the skin's median v; a skin black
    // or white has no midtone to move.
    const double median = (percentile(skin, skin_count, 0.5) + 0.5) / 256;
    chosen.gamma = skin_count > 0 && median > 0.01 && median < 0.99
                       ? steps(std::log(median) / std::log(kFaceSkinTone), 0.8, 1.8)
                       : 1.0;
  }
  if (!kept.contrast && given.contrast == 0) {
    const int total = static_cast<int>(kPixels);
    const double spread = (percentile(face, total, 0.9) - percentile(face, total, 0.1)) / 255.0;
    chosen.contrast = steps((kFaceToneSpread - spread) / 2, 0, 0.25);
  }
  if (!kept.sharpen && given.sharpen == 0) chosen.sharpen = kFaceSharpen;
  return chosen;
}
