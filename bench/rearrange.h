// A search against the perceptual error (bench/perceptual_error.h) for the
// benchmark of mugconvert's faces: what a face's own pixels could give,
// placed otherwise.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "perceptual_error.h"

namespace perceptual {

/// What the same pixels could give placed otherwise: a greedy search that
/// rearranges a face against the measure itself. Each sweep tries, for
/// every pixel, to swap it with each pixel up to 3 away to its right and
/// below, and keeps a swap that lowers the error. A swap keeps the count of
/// every colour, so the face keeps its light. A trial updates the filtered
/// channels only near the two pixels (3 spreads of the widest Gaussian it
/// counts) and leaves out any Gaussian wider than 12 pixels (at 4 x, the
/// luminance kernel's wide negative one, whose share of one pixel is tiny);
/// after each sweep the error is computed whole, and that is what is given.
/// The result is an error that a face with these colours does reach, not
/// the least one: the search stops at a local best.
struct Rearranged {
  double error = 0.0;
  long swaps = 0;
  int sweeps = 0;
};

class Rearranger {
 public:
  Rearranger(const std::vector<uint8_t>& reference, double samples_per_degree)
      : samples_per_degree_(samples_per_degree),
        reference_(FilteredLab(reference.data(), samples_per_degree)),
        reference_rgb_(reference) {
    double widest = 0.0;
    for (int c = 0; c < 3; ++c) {
      double weights = 0.0;
      for (const Gaussian& g : kKernels[c]) weights += g.weight;
      for (const Gaussian& g : kKernels[c]) {
        const double spread = g.spread * samples_per_degree;
        if (spread > 12.0) continue;
        const std::vector<double> taps = GaussianTaps(spread);
        gaussians_.push_back(
            {c, g.weight / weights, Response(kWidth, taps), Response(kHeight, taps)});
        widest = std::max(widest, spread);
      }
    }
    reach_ = std::max(1, static_cast<int>(std::ceil(3.0 * widest)));
  }

  Rearranged Run(std::vector<uint8_t>* face, int max_sweeps) {
    Rearranged result;
    Reset(*face);
    for (result.sweeps = 0; result.sweeps < max_sweeps;) {
      long swaps = 0;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          for (int dy = 0; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
              if (dy == 0 && dx <= 0) continue;
              const int x2 = x + dx, y2 = y + dy;
              if (x2 < 0 || x2 >= kWidth || y2 >= kHeight) continue;
              if (TrySwap(face, x, y, x2, y2)) ++swaps;
            }
          }
        }
      }
      ++result.sweeps;
      result.swaps += swaps;
      Reset(*face);  // exact again, whatever the trials left out
      if (swaps == 0) break;
    }
    result.error = PerceptualError(reference_rgb_.data(), face->data(), samples_per_degree_);
    return result;
  }

 private:
  struct Separable {
    int channel;
    double weight;  // its share of its kernel
    // [source][sample]: what a unit at source gives each sample, edges clamped
    std::vector<std::vector<double>> across, down;
  };

  static std::vector<std::vector<double>> Response(int n, const std::vector<double>& taps) {
    const int radius = static_cast<int>(taps.size() / 2);
    std::vector<std::vector<double>> out(static_cast<std::size_t>(n),
                                         std::vector<double>(static_cast<std::size_t>(n)));
    for (int at = 0; at < n; ++at) {
      for (int k = -radius; k <= radius; ++k) {
        const int from = std::clamp(at + k, 0, n - 1);
        out[static_cast<std::size_t>(from)][static_cast<std::size_t>(at)] +=
            taps[static_cast<std::size_t>(k + radius)];
      }
    }
    return out;
  }

  void Reset(const std::vector<uint8_t>& face) {
    filtered_ = FilteredOpponent(face.data(), samples_per_degree_);
    error_.resize(kPixels);
    for (std::size_t p = 0; p < kPixels; ++p) {
      error_[p] =
          DeltaE(reference_[p], LabOfOpponent({filtered_[0][p], filtered_[1][p], filtered_[2][p]}));
    }
  }

  /// Swaps pixels (x1, y1) and (x2, y2) when that lowers the error.
  bool TrySwap(std::vector<uint8_t>* face, int x1, int y1, int x2, int y2) {
    uint8_t* a = face->data() + (static_cast<std::size_t>(y1) * kWidth + x1) * 3;
    uint8_t* b = face->data() + (static_cast<std::size_t>(y2) * kWidth + x2) * 3;
    if (std::equal(a, a + 3, b)) return false;
    const Colour from_a = OpponentOf(a), from_b = OpponentOf(b);
    const int left = std::max(0, std::min(x1, x2) - reach_);
    const int right = std::min(kWidth - 1, std::max(x1, x2) + reach_);
    const int top = std::max(0, y1 - reach_), bottom = std::min(kHeight - 1, y2 + reach_);
    double change = 0.0;
    trial_.clear();
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) {
        Colour f{};
        const std::size_t p = static_cast<std::size_t>(y) * kWidth + x;
        for (int c = 0; c < 3; ++c) f[c] = filtered_[c][p];
        for (const Separable& g : gaussians_) {
          const auto at = [&](int sx, int sy) {
            return g.across[static_cast<std::size_t>(sx)][static_cast<std::size_t>(x)] *
                   g.down[static_cast<std::size_t>(sy)][static_cast<std::size_t>(y)];
          };
          const double moved = from_b[g.channel] - from_a[g.channel];  // at a; the opposite at b
          f[g.channel] += g.weight * moved * (at(x1, y1) - at(x2, y2));
        }
        const double error = DeltaE(reference_[p], LabOfOpponent(f));
        change += error - error_[p];
        trial_.push_back({p, f, error});
      }
    }
    if (!(change < -1e-9)) return false;
    for (const Trial& t : trial_) {
      for (int c = 0; c < 3; ++c) filtered_[c][t.pixel] = t.filtered[c];
      error_[t.pixel] = t.error;
    }
    std::swap_ranges(a, a + 3, b);
    return true;
  }

  struct Trial {
    std::size_t pixel;
    Colour filtered;
    double error;
  };

  double samples_per_degree_;
  std::vector<Colour> reference_;
  std::vector<uint8_t> reference_rgb_;
  std::vector<Separable> gaussians_;
  int reach_ = 1;
  Planes filtered_;
  std::vector<double> error_;
  std::vector<Trial> trial_;
};

}  // namespace perceptual
