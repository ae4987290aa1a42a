/*
 * Scores how different two face-sized sRGB pictures look. PerceptualError sends each picture
 * through FilteredLab: OpponentOf turns every pixel into opponent values, Filter blurs each
 * channel with its own kernel, and LabOfOpponent takes the blurred triple to CIELAB, where DeltaE
 * compares pixels. The blurring has to come before CIELAB, because mixing light is linear and LabF
 * is not. Picture pointers must give kPixels * 3 readable bytes, since no function here checks a
 * length.
 */
#include "perceptual_error.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace perceptual {

namespace {

/// Face pixels a degree of visual angle: a face pixel is kZoom screen
/// pixels of 25.4 / kDpi mm; a degree at kDistanceMm is 2 d tan(0.5 deg).
constexpr double kZoom = 4.0;
constexpr double kDpi = 96.0;
constexpr double kDistanceMm = 500.0;
}  // namespace

double ViewingSamplesPerDegree() {
  const double pixel_mm = kZoom * 25.4 / kDpi;
  const double degree_mm = 2.0 * kDistanceMm * std::tan(0.5 * std::numbers::pi / 180.0);
  return degree_mm / pixel_mm;
}

namespace {

Colour Apply(const Matrix& m, const Colour& c) {
  Colour out{};
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * c[0] + m[i][1] * c[1] + m[i][2] * c[2];
  return out;
}

// The adjugate divided by the determinant, so the matrix must not be singular. The one passed
// here, kXyzToOpponent, has a determinant of about 0.159.
Matrix Inverse(const Matrix& m) {
  const double a = m[0][0], b = m[0][1], c = m[0][2];
  const double d = m[1][0], e = m[1][1], f = m[1][2];
  const double g = m[2][0], h = m[2][1], i = m[2][2];
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  return {{{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
           {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
           {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}}};
}

// Linear sRGB to CIE XYZ, D65 (IEC 61966-2-1).
constexpr Matrix kRgbToXyz = {{{0.4124, 0.3576, 0.1805},  //
                               {0.2126, 0.7152, 0.0722},
                               {0.0193, 0.1192, 0.9505}}};
// XYZ to Zhang and Wandell's opponent channels: luminance, red-green,
// blue-yellow.
constexpr Matrix kXyzToOpponent = {{{0.279, 0.72, -0.107},  //
                                    {-0.449, 0.29, -0.077},
                                    {0.086, -0.59, 0.501}}};

}  // namespace

// The weights do not sum to 1 (luminance: 0.921 + 0.105 - 0.108 = 0.918), so Filter divides by
// their sum. The negative third luminance Gaussian subtracts a very wide average of the
// surroundings.
const std::array<std::vector<Gaussian>, 3> kKernels = {{
    {{0.921, 0.0283}, {0.105, 0.133}, {-0.108, 4.336}},
    {{0.531, 0.0392}, {0.330, 0.494}},
    {{0.488, 0.0536}, {0.371, 0.386}},
}};

double SrgbToLinear(uint8_t value) {
  const double v = value / 255.0;
  // Values 0 to 10 take the straight segment (10 / 255 = 0.0392); from 11 (0.0431) the power curve
  // applies.
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

Colour OpponentOf(const uint8_t* rgb) {
  const Colour linear = {SrgbToLinear(rgb[0]), SrgbToLinear(rgb[1]), SrgbToLinear(rgb[2])};
  return Apply(kXyzToOpponent, Apply(kRgbToXyz, linear));
}

namespace {

Planes ToOpponent(const uint8_t* rgb) {
  Planes planes;
  for (Plane& plane : planes) plane.resize(kPixels);
  for (std::size_t p = 0; p < kPixels; ++p) {
    const Colour o = OpponentOf(rgb + p * 3);
    for (int c = 0; c < 3; ++c) planes[c][p] = o[c];
  }
  return planes;
}

}  // namespace

std::vector<double> GaussianTaps(double spread) {
  // The floor of 1 matters for narrow kernels: 0.0283 degrees at 8.246 samples a degree is a
  // spread of 0.233, and three times that rounds up to 1 sample. The spread must be above 0, or
  // the centre tap becomes 0 / 0.
  const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * spread)));
  std::vector<double> taps(static_cast<std::size_t>(2 * radius + 1));
  double sum = 0.0;
  for (int i = -radius; i <= radius; ++i) {
    // There is no factor 2 under the square, so the spread is sqrt(2) times the standard
    // deviation.
    const double t = std::exp(-(static_cast<double>(i) * i) / (spread * spread));
    taps[static_cast<std::size_t>(i + radius)] = t;
    sum += t;
  }
  // Cutting the tails and sampling coarsely leave a sum other than the true integral; dividing by
  // it keeps a flat picture flat.
  for (double& t : taps) t /= sum;
  return taps;
}

namespace {

/// A plane convolved with a separable 2-D Gaussian (rows, then columns),
/// edges clamped.
Plane Blur(const Plane& in, const std::vector<double>& taps) {
  // The tap count is odd, so halving it rounds down to the centre's index: 3 taps give 1.
  const int radius = static_cast<int>(taps.size() / 2);
  Plane rows(kPixels), out(kPixels);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      double sum = 0.0;
      for (int k = -radius; k <= radius; ++k) {
        // Repeating the edge pixel keeps the full weight of the taps in use, so borders do not
        // darken. The widest luminance Gaussian reaches 108 pixels at 8.246 samples a degree,
        // beyond the whole picture, so clamping affects every pixel there.
        const int xx = std::clamp(x + k, 0, kWidth - 1);
        sum += taps[static_cast<std::size_t>(k + radius)] *
               in[static_cast<std::size_t>(y * kWidth + xx)];
      }
      rows[static_cast<std::size_t>(y * kWidth + x)] = sum;
    }
  }
  // The second pass must read rows, not in, or the horizontal blur would be lost. Two passes cost
  // 2 * 217 taps a pixel for the widest kernel instead of 217 * 217.
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      double sum = 0.0;
      for (int k = -radius; k <= radius; ++k) {
        const int yy = std::clamp(y + k, 0, kHeight - 1);
        sum += taps[static_cast<std::size_t>(k + radius)] *
               rows[static_cast<std::size_t>(yy * kWidth + x)];
      }
      out[static_cast<std::size_t>(y * kWidth + x)] = sum;
    }
  }
  return out;
}

/// One opponent channel through its kernel: the weighted sum of its
/// Gaussians, divided by the sum of the weights.
Plane Filter(const Plane& in, const std::vector<Gaussian>& kernel, double samples_per_degree) {
  Plane out(kPixels, 0.0);
  double weights = 0.0;
  for (const Gaussian& g : kernel) {
    // Kernel spreads are in degrees; multiplying by the samples a degree turns them into pixels,
    // so a larger value means a wider blur.
    const Plane blurred = Blur(in, GaussianTaps(g.spread * samples_per_degree));
    for (std::size_t p = 0; p < kPixels; ++p) out[p] += g.weight * blurred[p];
    weights += g.weight;
  }
  for (double& v : out) v /= weights;
  return out;
}

// The two branches meet at t = (6/29)^3, about 0.00886, where both give 6/29. At t = 0 the result
// is 4/29, which makes L* exactly 116 * 4/29 - 16 = 0.
double LabF(double t) {
  constexpr double kDelta = 6.0 / 29.0;
  return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3.0 * kDelta * kDelta) + 4.0 / 29.0;
}

/// CIELAB of an XYZ colour, against the XYZ of sRGB's white (D65).
Colour Lab(const Colour& xyz) {
  // White is derived from the same matrix as the colours, so linear (1, 1, 1) gives ratios of 1
  // and hence L* 100 with a* and b* 0.
  static const Colour white = Apply(kRgbToXyz, {1.0, 1.0, 1.0});
  const double fx = LabF(xyz[0] / white[0]);
  const double fy = LabF(xyz[1] / white[1]);
  const double fz = LabF(xyz[2] / white[2]);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

}  // namespace

Colour LabOfLinear(const Colour& linear) { return Lab(Apply(kRgbToXyz, linear)); }

double DeltaE(const Colour& a, const Colour& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

Planes FilteredOpponent(const uint8_t* rgb, double samples_per_degree) {
  const Planes opponent = ToOpponent(rgb);
  Planes filtered;
  for (int c = 0; c < 3; ++c) filtered[c] = Filter(opponent[c], kKernels[c], samples_per_degree);
  return filtered;
}

Colour LabOfOpponent(const Colour& opponent) {
  // Inverted once, on the first call, because this runs for every pixel. Computing the inverse
  // instead of typing rounded figures lets unfiltered colours return to their XYZ within rounding
  // error.
  static const Matrix opponent_to_xyz = Inverse(kXyzToOpponent);
  return Lab(Apply(opponent_to_xyz, opponent));
}

std::vector<Colour> FilteredLab(const uint8_t* rgb, double samples_per_degree) {
  const Planes filtered = FilteredOpponent(rgb, samples_per_degree);
  std::vector<Colour> lab(kPixels);
  for (std::size_t p = 0; p < kPixels; ++p) {
    lab[p] = LabOfOpponent({filtered[0][p], filtered[1][p], filtered[2][p]});
  }
  return lab;
}

// Both pictures are filtered in full on each call, and swapping them leaves the result unchanged.
double PerceptualError(const uint8_t* reference, const uint8_t* face, double samples_per_degree) {
  const std::vector<Colour> a = FilteredLab(reference, samples_per_degree);
  const std::vector<Colour> b = FilteredLab(face, samples_per_degree);
  double sum = 0.0;
  for (std::size_t p = 0; p < kPixels; ++p) sum += DeltaE(a[p], b[p]);
  return sum / static_cast<double>(kPixels);
}

}  // namespace perceptual
