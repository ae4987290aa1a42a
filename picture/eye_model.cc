#include "picture/eye_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <mutex>
#include <utility>

#include "bank/bank_format.h"
#include "picture/exact_math.h"
#include "picture/face_types.h"

namespace eye {
namespace {

using fft::Forward;
using fft::kFftSize;
using fft::kReach;
using fft::Real;
using fft::Spectrum;
using fft::SplitPair;

constexpr int kW = kFaceWidth;
constexpr int kH = kFaceHeight;
constexpr int kTableWidth = 2 * kW - 1;  // offsets -(W - 1) to W - 1
constexpr int kTableHeight = 2 * kH - 1;

// ---- The eye's filters.

struct Gaussian {
  double weight;  // its share of its kernel's weights
  double spread;  // in degrees: exp(-r^2 / s^2)
};

/// The kernels of lightness, red-green and blue-yellow (Zhang and Wandell's
/// weights and spreads; the luminance kernel's third, negative Gaussian,
/// four degrees wide, is left out: over a face it is nearly a constant).
/// Each kernel's weights are divided by their sum, so that it keeps a flat
/// field as it is.
const std::array<std::vector<Gaussian>, 3>& Kernels() {
  static const std::array<std::vector<Gaussian>, 3> kernels = [] {
    std::array<std::vector<Gaussian>, 3> k = {{
        {{0.921, 0.0283}, {0.105, 0.133}},
        {{0.531, 0.0392}, {0.330, 0.494}},
        {{0.488, 0.0536}, {0.371, 0.386}},
    }};
    for (auto& kernel : k) {
      double sum = 0.0;
      for (const Gaussian& g : kernel) sum += g.weight;
      for (Gaussian& g : kernel) g.weight /= sum;
    }
    return k;
  }();
  return kernels;
}

/// A sampled 1-D Gaussian exp(-x^2 / s^2), s in samples, out to 3 s (at
/// least one sample each side), normalised to sum 1; taps[radius] is the
/// centre.
std::vector<double> GaussianTaps(double spread) {
  const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * spread)));
  std::vector<double> taps(static_cast<std::size_t>(2 * radius + 1));
  double sum = 0.0;
  for (int i = -radius; i <= radius; ++i) {
    const double t = exact::Exp(-(static_cast<double>(i) * i) / (spread * spread));
    taps[static_cast<std::size_t>(i + radius)] = t;
    sum += t;
  }
  for (double& t : taps) t /= sum;
  return taps;
}

/// The correlation of two centred tap lists: entry d + radius is
/// sum_t a[t] b[t + d], for d from -radius to radius.
std::vector<double> Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const int ra = static_cast<int>(a.size() / 2), rb = static_cast<int>(b.size() / 2);
  const int radius = ra + rb;
  std::vector<double> out(static_cast<std::size_t>(2 * radius + 1), 0.0);
  for (int t = -ra; t <= ra; ++t) {
    for (int u = -rb; u <= rb; ++u) {
      out[static_cast<std::size_t>(u - t + radius)] +=
          a[static_cast<std::size_t>(t + ra)] * b[static_cast<std::size_t>(u + rb)];
    }
  }
  return out;
}

// ---- Colours.

/// Linear sRGB to CIE XYZ (D65), and XYZ to Zhang and Wandell's opponent
/// channels (luminance, red-green, blue-yellow).
constexpr double kRgbToXyz[3][3] = {{0.4124564, 0.3575761, 0.1804375},
                                    {0.2126729, 0.7151522, 0.0721750},
                                    {0.0193339, 0.1191920, 0.9503041}};
constexpr double kXyzToOpponent[3][3] = {
    {0.279, 0.72, -0.107}, {-0.449, 0.29, -0.077}, {0.086, -0.59, 0.501}};
constexpr double kWhite[3] = {0.95047, 1.0, 1.08883};
constexpr double kLabDelta = 6.0 / 29;

using Matrix = std::array<std::array<double, 3>, 3>;
using Vector = std::array<double, 3>;

Matrix Product(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
  return m;
}

Vector Apply(const Matrix& m, const Vector& v) {
  Vector out{};
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return out;
}

Matrix Inverse(const Matrix& m) {
  const double a = m[0][0], b = m[0][1], c = m[0][2];
  const double d = m[1][0], e = m[1][1], f = m[1][2];
  const double g = m[2][0], h = m[2][1], i = m[2][2];
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  return {{{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
           {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
           {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}}};
}

Matrix ToMatrix(const double m[3][3]) {
  Matrix out{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = m[i][j];
  return out;
}

const Matrix& RgbToOpponent() {
  static const Matrix m = Product(ToMatrix(kXyzToOpponent), ToMatrix(kRgbToXyz));
  return m;
}

/// X / Xn, Y / Yn and Z / Zn of a linear colour (clamped to 0 to 1).
Vector RelativeXyz(const Vector& rgb) {
  Vector t{};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) t[i] += kRgbToXyz[i][k] * std::clamp(rgb[k], 0.0, 1.0);
    t[i] /= kWhite[i];
  }
  return t;
}

/// CIELAB of a linear colour.
Vector Lab(const Vector& rgb) {
  const Vector t = RelativeXyz(rgb);
  Vector f{};
  for (int i = 0; i < 3; ++i) {
    f[i] = t[i] > kLabDelta * kLabDelta * kLabDelta ? exact::Cbrt(t[i])
                                                    : t[i] / (3 * kLabDelta * kLabDelta) + 4.0 / 29;
  }
  return {116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
}

/// d CIELAB / d opponent channels at a linear colour.
Matrix LabJacobian(const Vector& rgb) {
  const Vector t = RelativeXyz(rgb);
  Vector slope{};  // d f / d X, d Y, d Z
  for (int i = 0; i < 3; ++i) {
    slope[i] = (t[i] > kLabDelta * kLabDelta * kLabDelta ? exact::Cbrt(t[i]) / (3.0 * t[i])
                                                         : 1.0 / (3.0 * kLabDelta * kLabDelta)) /
               kWhite[i];
  }
  Matrix lab_xyz{};
  lab_xyz[0][1] = 116.0 * slope[1];
  lab_xyz[1][0] = 500.0 * slope[0];
  lab_xyz[1][1] = -500.0 * slope[1];
  lab_xyz[2][1] = 200.0 * slope[1];
  lab_xyz[2][2] = -200.0 * slope[2];
  static const Matrix xyz_opponent = Inverse(ToMatrix(kXyzToOpponent));
  return Product(lab_xyz, xyz_opponent);
}

/// Bank colour i in linear RGB.
Vector BankRgb(int i) {
  return {ColourHasChannel(i, 0) ? 1.0 : 0.0, ColourHasChannel(i, 1) ? 1.0 : 0.0,
          ColourHasChannel(i, 2) ? 1.0 : 0.0};
}

// ---- The model.

Condition BuildCondition(double samples_per_degree) {
  Condition condition;
  const auto& kernels = Kernels();
  // Per channel: its Gaussians' weights and taps.
  std::array<std::vector<std::pair<double, std::vector<double>>>, 3> filters;
  for (int c = 0; c < 3; ++c) {
    for (const Gaussian& g : kernels[c]) {
      filters[c].push_back({g.weight, GaussianTaps(g.spread * samples_per_degree)});
    }
  }
  condition.form = kernels[0][0].spread * samples_per_degree >= 1.0 ? Form::kLight : Form::kSeen;
  for (int pair = 0; pair < kPairs; ++pair) {
    std::vector<double> table(static_cast<std::size_t>(kTableWidth) * kTableHeight, 0.0);
    for (const auto& [wi, ti] : filters[kPairC[pair]]) {
      for (const auto& [wj, tj] : filters[kPairD[pair]]) {
        const std::vector<double> s = Correlation(ti, tj);
        const int radius = static_cast<int>(s.size() / 2);
        const int rx = std::min(radius, kW - 1), ry = std::min(radius, kH - 1);
        for (int dy = -ry; dy <= ry; ++dy) {
          const double sy = wi * wj * s[static_cast<std::size_t>(dy + radius)];
          for (int dx = -rx; dx <= rx; ++dx) {
            table[static_cast<std::size_t>((dy + kH - 1) * kTableWidth + dx + kW - 1)] +=
                sy * s[static_cast<std::size_t>(dx + radius)];
          }
        }
      }
    }
    condition.table[pair].assign(table.begin(), table.end());
  }
  // The tables end where the last of them falls below a ten-thousandth
  // of their largest value (nothing a pixel changes further away counts),
  // or at kReach (where that of 1 x is under two ten-thousandths).
  float largest = 0.0f;
  for (const auto& table : condition.table) {
    for (const float v : table) largest = std::max(largest, std::fabs(v));
  }
  for (int dy = -(kH - 1); dy <= kH - 1; ++dy) {
    for (int dx = -(kW - 1); dx <= kW - 1; ++dx) {
      for (const auto& table : condition.table) {
        if (std::fabs(table[static_cast<std::size_t>((dy + kH - 1) * kTableWidth + dx + kW - 1)]) >=
            1e-4f * largest) {
          condition.reach = std::max({condition.reach, dx < 0 ? -dx : dx, dy < 0 ? -dy : dy});
        }
      }
    }
  }
  condition.reach = std::min(condition.reach, kReach);
  const int r = condition.reach;
  for (auto& table : condition.table) {
    std::vector<float> kept(static_cast<std::size_t>(2 * r + 1) * (2 * r + 1));
    for (int dy = -r; dy <= r; ++dy) {
      for (int dx = -r; dx <= r; ++dx) {
        kept[static_cast<std::size_t>((dy + r) * (2 * r + 1) + dx + r)] =
            table[static_cast<std::size_t>((dy + kH - 1) * kTableWidth + dx + kW - 1)];
      }
    }
    table = std::move(kept);
  }
  for (int pair = 0; pair < kPairs; ++pair) {
    Spectrum spectrum;
    Forward(
        -r, r, -r, r, [&](int x, int y, Real* re, Real*) { *re = condition.At(pair, x, y); },
        &spectrum);
    condition.spectrum[pair] = std::move(spectrum.re);
  }
  return condition;
}

Model BuildModel(const std::vector<double>& samples_per_degree) {
  Model model;
  for (double spd : samples_per_degree) model.conditions.push_back(BuildCondition(spd));
  return model;
}

}  // namespace

// Kept for the process: up to this many sets of conditions.
constexpr std::size_t kKeptModels = 16;

std::shared_ptr<const Model> ModelFor(const std::vector<double>& samples_per_degree) {
  static std::mutex mutex;
  static std::map<std::vector<double>, std::shared_ptr<const Model>> kept;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    const auto it = kept.find(samples_per_degree);
    if (it != kept.end()) return it->second;
  }
  auto model = std::make_shared<const Model>(BuildModel(samples_per_degree));
  const std::lock_guard<std::mutex> lock(mutex);
  if (kept.size() < kKeptModels) kept.emplace(samples_per_degree, model);
  return model;
}

void BuildFaceErrors(const float* linear, FaceErrors* errors) {
  Vector mean{};
  for (std::size_t p = 0; p < kFacePixels; ++p)
    for (int c = 0; c < 3; ++c) mean[c] += linear[p * 3 + c];
  for (double& m : mean) m /= static_cast<double>(kFacePixels);
  const Matrix j_mean = LabJacobian(mean);
  for (int c = 0; c < 3; ++c)
    for (int d = 0; d < 3; ++d)
      for (int k = 0; k < 3; ++k) errors->weights[c][d] += j_mean[k][c] * j_mean[k][d];
  const Matrix back = Inverse(j_mean);
  std::array<Vector, 8> bank_opponent, bank_lab;
  for (int i = 0; i < 8; ++i) {
    bank_opponent[i] = Apply(RgbToOpponent(), BankRgb(i));
    bank_lab[i] = Lab(BankRgb(i));
  }
  for (auto& form : errors->colour) form.resize(kFacePixels);
  for (std::size_t p = 0; p < kFacePixels; ++p) {
    const Vector rgb = {linear[p * 3], linear[p * 3 + 1], linear[p * 3 + 2]};
    const Vector picture = Apply(RgbToOpponent(), rgb);
    const Vector picture_lab = Lab(rgb);
    const Matrix j = LabJacobian(rgb);
    const Matrix seen = Product(back, j);  // the mean Jacobian then gives the pixel's own
    for (int i = 0; i < 8; ++i) {
      Vector light{};
      for (int c = 0; c < 3; ++c) light[c] = bank_opponent[i][c] - picture[c];
      const Vector lab = Apply(j, light);
      const double linearised = std::sqrt(lab[0] * lab[0] + lab[1] * lab[1] + lab[2] * lab[2]);
      double distance = 0.0;
      for (int c = 0; c < 3; ++c)
        distance += (bank_lab[i][c] - picture_lab[c]) * (bank_lab[i][c] - picture_lab[c]);
      distance = std::sqrt(distance);
      const double scale = linearised > 1e-9 ? distance / linearised : 1.0;
      const Vector seen_error = Apply(seen, light);
      for (int c = 0; c < 3; ++c) {
        errors->colour[0][p][i][c] = static_cast<float>(light[c]);
        errors->colour[1][p][i][c] = static_cast<float>(seen_error[c] * scale);
      }
    }
  }
}

namespace {

/// The spectra of a face's error planes, one per channel, in each form
/// used: two planes to each FFT.
std::array<std::array<Spectrum, 3>, 2> ErrorSpectra(const FaceErrors& errors,
                                                    const std::array<bool, 2>& used,
                                                    const uint8_t* indices) {
  std::array<std::array<Spectrum, 3>, 2> spectra;
  std::vector<std::pair<int, int>> planes;  // (form, channel)
  for (int form = 0; form < 2; ++form) {
    if (!used[form]) continue;
    for (int c = 0; c < 3; ++c) planes.push_back({form, c});
  }
  Spectrum both;
  for (std::size_t i = 0; i < planes.size(); i += 2) {
    const int fa = planes[i].first, ca = planes[i].second;
    const bool pair = i + 1 < planes.size();
    const int fb = planes[pair ? i + 1 : i].first, cb = planes[pair ? i + 1 : i].second;
    Forward(
        0, kW - 1, 0, kH - 1,
        [&](int x, int y, Real* re, Real* im) {
          const std::size_t p = static_cast<std::size_t>(y) * kW + x;
          *re = errors.colour[fa][p][indices[p]][ca];
          *im = pair ? errors.colour[fb][p][indices[p]][cb] : 0.0f;
        },
        &both);
    if (pair) {
      SplitPair(both, &spectra[fa][ca], &spectra[fb][cb]);
    } else {
      spectra[fa][ca] = both;
    }
  }
  return spectra;
}

/// One condition's error err^T (W K) err of a face, from its spectra.
double ConditionError(const Condition& condition, const Matrix& weights,
                      const std::array<Spectrum, 3>& spectra) {
  double sum = 0.0;
  for (int pair = 0; pair < kPairs; ++pair) {
    const int c = kPairC[pair], d = kPairD[pair];
    const double w = weights[c][d] * (c == d ? 1.0 : 2.0);
    const std::vector<Real>& k = condition.spectrum[pair];
    double part = 0.0;
    for (std::size_t f = 0; f < kFftSize; ++f) {
      part +=
          static_cast<double>(k[f]) * (static_cast<double>(spectra[c].re[f]) * spectra[d].re[f] +
                                       static_cast<double>(spectra[c].im[f]) * spectra[d].im[f]);
    }
    sum += w * part;
  }
  return sum / static_cast<double>(kFftSize);
}

}  // namespace

StartErrors ConditionErrors(const Model& model, const FaceErrors& errors, const uint8_t* indices) {
  std::array<bool, 2> used{};
  for (const Condition& condition : model.conditions) used[FormIndex(condition.form)] = true;
  StartErrors start{ErrorSpectra(errors, used, indices), {}};
  for (const Condition& condition : model.conditions) {
    start.errors.push_back(
        ConditionError(condition, errors.weights, start.spectra[FormIndex(condition.form)]));
  }
  return start;
}

}  // namespace eye
