#include "picture/dither_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

#include "bank/bank_format.h"
#include "picture/eye_model.h"
#include "picture/fft.h"
#include "picture/linear_light.h"
#include "platform/vector.h"

namespace {

using eye::Condition;
using eye::FaceErrors;
using eye::FormIndex;
using eye::kPairC;
using eye::kPairD;
using eye::kPairs;
using eye::Matrix;
using eye::Model;
using eye::PairOf;
using eye::StartErrors;
using fft::InverseToFace;
using fft::kFftSize;
using fft::Real;
using fft::Spectrum;

constexpr int kW = kFaceWidth;
constexpr int kH = kFaceHeight;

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
  const std::shared_ptr<const Model> kept = eye::ModelFor(settings.samples_per_degree);
  const Model& model = *kept;
  FaceErrors errors;
  eye::BuildFaceErrors(linear, &errors);

  // Each condition weighted by the start's error at it, so that each counts
  // for its share of the improvement.
  const StartErrors start = eye::ConditionErrors(model, errors, indices);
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
  const std::shared_ptr<const Model> kept = eye::ModelFor(settings.samples_per_degree);
  const Model& model = *kept;
  FaceErrors errors;
  eye::BuildFaceErrors(linear, &errors);
  const StartErrors whole = eye::ConditionErrors(model, errors, indices);
  double total = 0.0;
  for (std::size_t k = 0; k < whole.errors.size() && k < weights.size(); ++k) {
    total += weights[k] * whole.errors[k];
  }
  return total;
}
