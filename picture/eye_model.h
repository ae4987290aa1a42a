// The eye's model of the search of the bank colours (dither_search.h
// tells what it is for): its kernels (S-CIELAB's sums of Gaussians), the
// viewing conditions built from them (each channel pair's correlation
// table and its spectrum), and a face's errors in each bank colour, in
// light or as seen. Built with exact:: arithmetic alone, so that a model
// is the same bits everywhere.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "picture/fft.h"

namespace eye {

using Matrix = std::array<std::array<double, 3>, 3>;

/// How a pixel's error is measured before it is blurred:
/// - kLight: the difference in light (opponent channels of linear RGB), as
///   when the eye merges pixels and their light adds: for conditions whose
///   finest luminance Gaussian spans at least a pixel;
/// - kSeen: each pixel's difference as seen on its own: linearised at the
///   pixel's picture colour and scaled to its CIELAB distance, as when the
///   eye tells the pixels apart.
enum class Form { kLight, kSeen };

inline int FormIndex(Form form) { return form == Form::kLight ? 0 : 1; }

/// The channel pairs c <= d of the kernels' correlations.
constexpr int kPairs = 6;
constexpr int kPairC[kPairs] = {0, 0, 0, 1, 1, 2};
constexpr int kPairD[kPairs] = {0, 1, 2, 1, 2, 2};
inline constexpr int kPairIndex[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
/// The pair of channels c and d, either way round.
constexpr int PairOf(int c, int d) { return kPairIndex[c][d]; }

struct Condition {
  Form form;
  // Per channel pair: the correlation of the two channels' kernels at each
  // offset up to `reach` pixels either way (2 reach + 1 square, the centre
  // in the middle), and its spectrum (real: the correlation is even).
  std::array<std::vector<float>, kPairs> table;
  std::array<std::vector<fft::Real>, kPairs> spectrum;
  int reach = 0;

  float At(int pair, int dx, int dy) const {
    if (std::abs(dx) > reach || std::abs(dy) > reach) return 0.0f;
    return table[pair][static_cast<std::size_t>((dy + reach) * (2 * reach + 1) + dx + reach)];
  }
};

struct Model {
  std::vector<Condition> conditions;
};

/// The model of a set of viewing conditions, in face pixels a degree: one
/// condition each. Built once for each set used and kept for the process
/// (up to 16 sets; one past them is built for its caller alone); never
/// changed once built, so that threads share it.
std::shared_ptr<const Model> ModelFor(const std::vector<double>& samples_per_degree);

/// A face's errors: for each form, each pixel's error in each bank colour
/// (opponent channels), and the weights of the channel pairs (J^T J for
/// the CIELAB Jacobian at the picture's mean colour).
struct FaceErrors {
  Matrix weights{};
  std::array<std::vector<std::array<std::array<float, 3>, 8>>, 2> colour;  // [form][pixel][colour]
};

/// The errors of the face in linear RGB `linear` (kFacePixels pixels, 3
/// floats each, 0 to 1).
void BuildFaceErrors(const float* linear, FaceErrors* errors);

/// A face's spectra in the forms its conditions use, and each condition's
/// error from them, unweighted.
struct StartErrors {
  std::array<std::array<fft::Spectrum, 3>, 2> spectra;
  std::vector<double> errors;
};

/// The start's spectra and errors of the face whose colour indices are
/// `indices`, at each condition of model.
StartErrors ConditionErrors(const Model& model, const FaceErrors& errors, const uint8_t* indices);

}  // namespace eye
