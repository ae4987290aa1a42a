#include "picture/dither_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "bank/bank_format.h"
#include "picture/exact_math.h"
#include "picture/fft.h"
#include "picture/linear_light.h"
#include "platform/vector.h"

namespace {

using fft::Forward;
using fft::InverseToFace;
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

/// How a pixel's error is measured before it is blurred:
/// - kLight: the difference in light (opponent channels of linear RGB), as
///   when the eye merges pixels and their light adds: for conditions whose
///   finest luminance Gaussian spans at least a pixel;
/// - kSeen: each pixel's difference as seen on its own: linearised at the
///   pixel's picture colour and scaled to its CIELAB distance, as when the
///   eye tells the pixels apart.
enum class Form { kLight, kSeen };

constexpr int kPairs = 6;  // channel pairs c <= d
constexpr int kPairC[kPairs] = {0, 0, 0, 1, 1, 2};
constexpr int kPairD[kPairs] = {0, 1, 2, 1, 2, 2};
int PairOf(int c, int d) {
  static constexpr int kIndex[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
  return kIndex[c][d];
}

struct Condition {
  Form form;
  // Per channel pair: the correlation of the two channels' kernels at each
  // offset up to `reach` pixels either way (2 reach + 1 square, the centre
  // in the middle), and its spectrum (real: the correlation is even).
  std::array<std::vector<float>, kPairs> table;
  std::array<std::vector<Real>, kPairs> spectrum;
  int reach = 0;

  float At(int pair, int dx, int dy) const {
    if (std::abs(dx) > reach || std::abs(dy) > reach) return 0.0f;
    return table[pair][static_cast<std::size_t>((dy + reach) * (2 * reach + 1) + dx + reach)];
  }
};

struct Model {
  std::vector<Condition> conditions;
};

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

Model BuildModel(const SearchSettings& settings) {
  Model model;
  for (double spd : settings.samples_per_degree) model.conditions.push_back(BuildCondition(spd));
  return model;
}

/// The model of each set of viewing conditions used is built once and kept
/// for the process (up to kKeptModels sets; one past them is built for its
/// face alone), shared by the threads that make faces: a model is never
/// changed once built.
constexpr std::size_t kKeptModels = 16;

std::shared_ptr<const Model> ModelFor(const SearchSettings& settings) {
  static std::mutex mutex;
  static std::map<std::vector<double>, std::shared_ptr<const Model>> kept;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    const auto it = kept.find(settings.samples_per_degree);
    if (it != kept.end()) return it->second;
  }
  auto model = std::make_shared<const Model>(BuildModel(settings));
  const std::lock_guard<std::mutex> lock(mutex);
  if (kept.size() < kKeptModels) kept.emplace(settings.samples_per_degree, model);
  return model;
}

/// A face's errors: for each form, each pixel's error in each bank colour
/// (opponent channels), and the weights of the channel pairs (J^T J for
/// the CIELAB Jacobian at the picture's mean colour).
struct FaceErrors {
  Matrix weights{};
  std::array<std::vector<std::array<std::array<float, 3>, 8>>, 2> colour;  // [form][pixel][colour]
};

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

int FormIndex(Form form) { return form == Form::kLight ? 0 : 1; }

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

/// A face's spectra in the forms its conditions use, and each condition's
/// error from them, unweighted.
struct StartErrors {
  std::array<std::array<Spectrum, 3>, 2> spectra;
  std::vector<double> errors;
};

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

/// For x from x0 (a multiple of 4) to x1 and on to the end of its four:
/// g_c[x] += d0 A_c0[x] + d1 A_c1[x] + d2 A_c2[x] for the three channels c,
/// the pairs' rows given in the order of kPairC and kPairD. The same
/// operations in the same order in both forms.
#if MUG_SSE2
MUG_HOT void AddRows(const float* d, const float* const rows[kPairs], float* g0, float* g1,
                     float* g2, int x0, int x1) {
  const __m128 d0 = _mm_set1_ps(d[0]), d1 = _mm_set1_ps(d[1]), d2 = _mm_set1_ps(d[2]);
  static_assert(kW % 4 == 0);
  for (int x = x0; x <= x1; x += 4) {
    const __m128 a00 = _mm_loadu_ps(rows[0] + x), a01 = _mm_loadu_ps(rows[1] + x);
    const __m128 a02 = _mm_loadu_ps(rows[2] + x), a11 = _mm_loadu_ps(rows[3] + x);
    const __m128 a12 = _mm_loadu_ps(rows[4] + x), a22 = _mm_loadu_ps(rows[5] + x);
    const auto sum = [&](__m128 u, __m128 v, __m128 w) {
      return _mm_add_ps(_mm_add_ps(_mm_mul_ps(d0, u), _mm_mul_ps(d1, v)), _mm_mul_ps(d2, w));
    };
    _mm_storeu_ps(g0 + x, _mm_add_ps(_mm_loadu_ps(g0 + x), sum(a00, a01, a02)));
    _mm_storeu_ps(g1 + x, _mm_add_ps(_mm_loadu_ps(g1 + x), sum(a01, a11, a12)));
    _mm_storeu_ps(g2 + x, _mm_add_ps(_mm_loadu_ps(g2 + x), sum(a02, a12, a22)));
  }
}
#else
MUG_HOT void AddRows(const float* d, const float* const rows[kPairs], float* g0, float* g1,
                     float* g2, int x0, int x1) {
  for (int x = x0; x <= (x1 | 3); ++x) {
    const float a00 = rows[0][x], a01 = rows[1][x], a02 = rows[2][x];
    const float a11 = rows[3][x], a12 = rows[4][x], a22 = rows[5][x];
    g0[x] += d[0] * a00 + d[1] * a01 + d[2] * a02;
    g1[x] += d[0] * a01 + d[1] * a11 + d[2] * a12;
    g2[x] += d[0] * a02 + d[1] * a12 + d[2] * a22;
  }
}
#endif

}  // namespace

double ScreenSamplesPerDegree(double zoom) {
  // A face pixel is zoom screen pixels of 25.4 / 96 mm; a degree at 600 mm
  // is 2 d tan(0.5 degree).
  constexpr double kTanHalfDegree = 0.008726867790758;
  return 2.0 * 600.0 * kTanHalfDegree / (zoom * 25.4 / 96.0);
}

namespace {

/// What the search's trials read, for each form of the error: the
/// weighted tables of the channel pairs, kept within their reach (rows -ry
/// to ry, columns -rx - 3 to rx + 3, zero beyond the reach, so that they
/// stay in the cache), their entries at offset 0 and at each neighbour's
/// offset, and the error's correlation with them on the face (g = A err),
/// which a kept change updates.
struct Tables {
  std::array<bool, 2> used{};
  std::array<std::array<std::vector<float>, kPairs>, 2> a;  // [form][pair]
  std::array<std::array<std::vector<float>, 3>, 2> g;       // [form][channel][pixel]
  std::array<int, 2> rx{}, ry{}, cw{};
  float near[2][9][3][3] = {};  // [form][0: centre, 1 + n: neighbour n][c][d]
};

constexpr int kNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                   {1, 0},   {-1, 1}, {0, 1},  {1, 1}};

/// The tables of the conditions with the weights given (a condition of
/// weight 0 left out), and g of the start whose error spectra are given.
Tables BuildTables(const Model& model, const Matrix& w, const std::vector<double>& weights,
                   const std::array<std::array<Spectrum, 3>, 2>& spectra) {
  Tables t;
  std::array<int, 2> reach{};
  for (std::size_t k = 0; k < model.conditions.size(); ++k) {
    if (!(weights[k] > 0.0)) continue;
    const int form = FormIndex(model.conditions[k].form);
    t.used[form] = true;
    reach[form] = std::max(reach[form], model.conditions[k].reach);
  }
  for (int form = 0; form < 2; ++form) {
    if (!t.used[form]) continue;
    const int rx = t.rx[form] = std::min(reach[form], kW - 1);
    const int ry = t.ry[form] = std::min(reach[form], kH - 1);
    const int cw = t.cw[form] = 2 * rx + 7;
    std::array<std::vector<Real>, kPairs> spectrum;
    for (int pair = 0; pair < kPairs; ++pair) {
      t.a[form][pair].assign(static_cast<std::size_t>(cw) * (2 * ry + 1), 0.0f);
      spectrum[pair].assign(kFftSize, 0.0f);
      for (std::size_t k = 0; k < model.conditions.size(); ++k) {
        const Condition& condition = model.conditions[k];
        if (FormIndex(condition.form) != form || !(weights[k] > 0.0)) continue;
        const auto scale = static_cast<float>(weights[k] * w[kPairC[pair]][kPairD[pair]]);
        for (int dy = -ry; dy <= ry; ++dy) {
          for (int dx = -rx; dx <= rx; ++dx) {
            t.a[form][pair][static_cast<std::size_t>((dy + ry) * cw + dx + rx + 3)] +=
                scale * condition.At(pair, dx, dy);
          }
        }
        for (std::size_t f = 0; f < kFftSize; ++f)
          spectrum[pair][f] += scale * condition.spectrum[pair][f];
      }
    }
    // G_c = sum_d K_cd E_d; the inverse of G_0 + i G_1 gives g_0 and g_1.
    for (auto& plane : t.g[form]) plane.resize(kFacePixels);
    for (int first = 0; first < 3; first += 2) {
      Spectrum product;
      for (int c = first; c < std::min(first + 2, 3); ++c) {
        for (int d = 0; d < 3; ++d) {
          const std::vector<Real>& k = spectrum[PairOf(c, d)];
          const Spectrum& e = spectra[form][d];
          if (c == first) {
            for (std::size_t f = 0; f < kFftSize; ++f) {
              product.re[f] += k[f] * e.re[f];
              product.im[f] += k[f] * e.im[f];
            }
          } else {  // times i: (re, im) -> (-im, re)
            for (std::size_t f = 0; f < kFftSize; ++f) {
              product.re[f] -= k[f] * e.im[f];
              product.im[f] += k[f] * e.re[f];
            }
          }
        }
      }
      InverseToFace(&product, t.g[form][first].data(),
                    first + 1 < 3 ? t.g[form][first + 1].data() : nullptr);
    }
    for (int n = 0; n < 9; ++n) {
      const int dx = n == 0 ? 0 : kNeighbours[n - 1][0], dy = n == 0 ? 0 : kNeighbours[n - 1][1];
      for (int c = 0; c < 3; ++c) {
        for (int d = 0; d < 3; ++d) {
          t.near[form][n][c][d] =
              t.a[form][PairOf(c, d)][static_cast<std::size_t>((dy + ry) * cw + dx + rx + 3)];
        }
      }
    }
  }
  return t;
}

float Quad(const float m[3][3], const float* u, const float* v) {
  return u[0] * (m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2]) +
         u[1] * (m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2]) +
         u[2] * (m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]);
}

/// The best change tried at a pixel: a colour of its own, or a swap with
/// a neighbour, and the changes of the error it makes (d at the pixel, e
/// at the neighbour), each form's, as the trial computed them.
struct Move {
  float change = 0.0f;
  int colour = -1;     // the pixel's new colour, or -1
  int neighbour = -1;  // the neighbour it swaps with (kNeighbours), or -1
  float d[2][3] = {}, e[2][3] = {};
};

/// The trials at pixel (x, y): each colour of the palette (colour_step 1:
/// all eight; 7: black and white) and each swap with a neighbour of
/// another colour; the one that lowers the error most, below threshold
/// (none: colour and neighbour -1).
Move BestMove(const Tables& t, const FaceErrors& errors, const uint8_t* indices, int x, int y,
              float threshold, int colour_step) {
  Move best;
  best.change = threshold;
  const std::size_t p = static_cast<std::size_t>(y) * kW + x;
  const int here = indices[p];
  for (int c = 0; c < 8; c += colour_step) {
    if (c == here) continue;
    float parts[2] = {0.0f, 0.0f};
    float d[2][3] = {};
    for (int form = 0; form < 2; ++form) {
      if (!t.used[form]) continue;
      const auto& mine = errors.colour[form][p];
      for (int ch = 0; ch < 3; ++ch) d[form][ch] = mine[c][ch] - mine[here][ch];
      const auto& g = t.g[form];
      parts[form] = 2.0f * (d[form][0] * g[0][p] + d[form][1] * g[1][p] + d[form][2] * g[2][p]) +
                    Quad(t.near[form][0], d[form], d[form]);
    }
    const float change = parts[0] + parts[1];
    if (change < best.change) {
      best.change = change, best.colour = c, best.neighbour = -1;
      std::memcpy(best.d, d, sizeof d);
    }
  }
  for (int n = 0; n < 8; ++n) {
    const int nx = x + kNeighbours[n][0], ny = y + kNeighbours[n][1];
    if (nx < 0 || nx >= kW || ny < 0 || ny >= kH) continue;
    const std::size_t q = static_cast<std::size_t>(ny) * kW + nx;
    const int there = indices[q];
    if (there == here) continue;
    // This pixel takes the neighbour's colour and the neighbour its.
    float parts[2] = {0.0f, 0.0f};
    float d[2][3] = {}, e[2][3] = {};
    for (int form = 0; form < 2; ++form) {
      if (!t.used[form]) continue;
      const auto& mine = errors.colour[form][p];
      const auto& theirs = errors.colour[form][q];
      for (int ch = 0; ch < 3; ++ch) {
        d[form][ch] = mine[there][ch] - mine[here][ch];
        e[form][ch] = theirs[here][ch] - theirs[there][ch];
      }
      const auto& g = t.g[form];
      parts[form] = 2.0f * (d[form][0] * g[0][p] + d[form][1] * g[1][p] + d[form][2] * g[2][p] +
                            e[form][0] * g[0][q] + e[form][1] * g[1][q] + e[form][2] * g[2][q]) +
                    Quad(t.near[form][0], d[form], d[form]) +
                    Quad(t.near[form][0], e[form], e[form]) +
                    2.0f * Quad(t.near[form][1 + n], d[form], e[form]);
    }
    const float change = parts[0] + parts[1];
    if (change < best.change) {
      best.change = change, best.colour = -1, best.neighbour = n;
      std::memcpy(best.d, d, sizeof d);
      std::memcpy(best.e, e, sizeof e);
    }
  }
  return best;
}

/// Adds a change d of the error at pixel (x, y), in one form, to g, within
/// the tables' reach (from a column that is a multiple of 4).
void Spread(Tables* t, int form, int x, int y, const float* d) {
  const int rx = t->rx[form], ry = t->ry[form], cw = t->cw[form];
  const int x0 = std::max(0, x - rx) & ~3, x1 = std::min(kW - 1, x + rx);
  const int y0 = std::max(0, y - ry), y1 = std::min(kH - 1, y + ry);
  auto& g = t->g[form];
  for (int yy = y0; yy <= y1; ++yy) {
    const std::ptrdiff_t offset = (yy - y + ry) * cw + rx + 3 - x;
    const float* rows[kPairs];
    for (int pair = 0; pair < kPairs; ++pair) rows[pair] = t->a[form][pair].data() + offset;
    AddRows(d, rows, g[0].data() + yy * kW, g[1].data() + yy * kW, g[2].data() + yy * kW, x0, x1);
  }
}

/// Keeps move at pixel (x, y): its colours into indices, its changes of
/// the error into g. Returns the neighbour it changed too, or -1 (a
/// colour of the pixel's own).
int KeepMove(const Move& move, int x, int y, Tables* t, uint8_t* indices) {
  const std::size_t p = static_cast<std::size_t>(y) * kW + x;
  if (move.colour >= 0) {
    for (int form = 0; form < 2; ++form) {
      if (t->used[form]) Spread(t, form, x, y, move.d[form]);
    }
    indices[p] = static_cast<uint8_t>(move.colour);
    return -1;
  }
  const int nx = x + kNeighbours[move.neighbour][0], ny = y + kNeighbours[move.neighbour][1];
  for (int form = 0; form < 2; ++form) {
    if (!t->used[form]) continue;
    Spread(t, form, x, y, move.d[form]);
    Spread(t, form, nx, ny, move.e[form]);
  }
  const std::size_t q = static_cast<std::size_t>(ny) * kW + nx;
  std::swap(indices[p], indices[q]);
  return move.neighbour;
}

/// The search over the face's conditions with the weights given (a
/// condition of weight 0 left out), from `indices` (whose error spectra and
/// error, out->start_error, are given) on, each pixel tried in the colours
/// of the palette: passes until one changes nothing, or max_passes. Sets
/// the passes, changes and error of *out.
void Run(const Model& model, const FaceErrors& errors, const std::vector<double>& weights,
         const std::array<std::array<Spectrum, 3>, 2>& spectra, int max_passes, Palette palette,
         uint8_t* indices, SearchResult* out) {
  Tables tables = BuildTables(model, errors.weights, weights, spectra);
  const int colour_step = palette == Palette::kFull ? 1 : 7;

  // A change is kept only when it lowers the error by a ten-thousandth of
  // the start's: the model is not finer than that, and the many smaller
  // changes cost time (measured: better faces, and 2.5 times faster).
  const auto threshold = static_cast<float>(-1e-4 * out->start_error);
  double total = out->start_error;
  // A pixel is tried again only when a change was kept near it since its
  // last trial: what changes further away moves its error only a little.
  constexpr int kNear = 3;
  std::vector<uint8_t> stale(kFacePixels, 1);
  const auto touch = [&stale](int x, int y) {
    for (int yy = std::max(0, y - kNear); yy <= std::min(kH - 1, y + kNear); ++yy) {
      for (int xx = std::max(0, x - kNear); xx <= std::min(kW - 1, x + kNear); ++xx)
        stale[static_cast<std::size_t>(yy) * kW + xx] = 1;
    }
  };
  for (int pass = 0; pass < max_passes; ++pass) {
    ++out->passes;
    long changes = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const std::size_t p = static_cast<std::size_t>(y) * kW + x;
        if (!stale[p]) continue;
        stale[p] = 0;
        const Move move = BestMove(tables, errors, indices, x, y, threshold, colour_step);
        if (move.colour < 0 && move.neighbour < 0) continue;
        const int neighbour = KeepMove(move, x, y, &tables, indices);
        touch(x, y);
        if (neighbour >= 0) touch(x + kNeighbours[neighbour][0], y + kNeighbours[neighbour][1]);
        total += move.change;
        ++changes;
      }
    }
    out->changes += changes;
    if (changes == 0) break;
  }
  out->error = total;
}

}  // namespace

SearchSettings SearchForZooms(const std::vector<double>& zooms) {
  SearchSettings settings;
  settings.samples_per_degree.clear();
  settings.weights.clear();
  for (const double zoom : zooms) {
    settings.samples_per_degree.push_back(ScreenSamplesPerDegree(zoom));
    settings.weights.push_back(zoom == 1.0 ? 6.0 : 1.0);
  }
  return settings;
}

SearchResult SearchBankColours(const float linear[kFacePixels * 3], const SearchSettings& settings,
                               uint8_t indices[kFacePixels]) {
  SearchResult result;
  const std::shared_ptr<const Model> kept = ModelFor(settings);
  const Model& model = *kept;
  FaceErrors errors;
  BuildFaceErrors(linear, &errors);

  // Each condition weighted by the start's error at it, so that each counts
  // for its share of the improvement.
  const StartErrors start = ConditionErrors(model, errors, indices);
  result.weights.assign(model.conditions.size(), 0.0);
  for (std::size_t k = 0; k < model.conditions.size(); ++k) {
    const double e = start.errors[k];
    const double share = k < settings.weights.size() ? settings.weights[k] : 1.0;
    result.weights[k] = e > 1e-12 ? share / e : 0.0;
    result.start_error += result.weights[k] * e;
  }
  result.error = result.start_error;
  if (!(result.start_error > 0.0)) return result;
  Run(model, errors, result.weights, start.spectra, settings.max_passes, settings.palette, indices,
      &result);
  return result;
}

double SearchError(const float linear[kFacePixels * 3], const SearchSettings& settings,
                   const std::vector<double>& weights, const uint8_t indices[kFacePixels]) {
  const std::shared_ptr<const Model> kept = ModelFor(settings);
  const Model& model = *kept;
  FaceErrors errors;
  BuildFaceErrors(linear, &errors);
  const StartErrors whole = ConditionErrors(model, errors, indices);
  double total = 0.0;
  for (std::size_t k = 0; k < whole.errors.size() && k < weights.size(); ++k) {
    total += weights[k] * whole.errors[k];
  }
  return total;
}
