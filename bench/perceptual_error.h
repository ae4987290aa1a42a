// How close a 64 x 80 picture looks to another: a perceptual error in the
// manner of S-CIELAB (Zhang and Wandell, 1996), for the benchmark of
// mugconvert's faces (mugbench_quality) and its tests.
//
// The measure: both pictures from sRGB to linear RGB, to CIE XYZ (D65),
// to the opponent space (O1, O2, O3) of Zhang and Wandell; each channel
// convolved with its kernel, a weighted sum of Gaussians exp(-r^2 / s^2)
// (each normalised to sum 1, the sum divided by the sum of its weights so
// that a flat field stays as it is); back to XYZ, to CIELAB (D65 white),
// and the mean over the pixels of Delta E*ab (1976). Edges are extended by
// clamping: a pixel outside the picture is the nearest one inside.
//
// The viewing condition: the face shown 4 x larger (each face pixel 4 x 4
// screen pixels, as mugconvert's --preview shows it) on a 96 dpi screen
// seen from 50 cm: 8.25 face pixels a degree of visual angle. Each face
// pixel is one sample.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bank/bank_format.h"

namespace perceptual {

inline constexpr int kWidth = kFaceWidth;
inline constexpr int kHeight = kFaceHeight;
inline constexpr std::size_t kPixels = static_cast<std::size_t>(kWidth) * kHeight;

/// Face pixels a degree of visual angle at the viewing condition above
/// (8.25).
double ViewingSamplesPerDegree();

/// The mean Delta E*ab between two 64 x 80 sRGB pictures (3 bytes a pixel)
/// after the eye's filters, at this many samples a degree.
double PerceptualError(const uint8_t* reference, const uint8_t* face, double samples_per_degree);

// ---- The measure's pieces, for a search that updates it locally
// (bench/rearrange.h).

using Matrix = std::array<std::array<double, 3>, 3>;
using Colour = std::array<double, 3>;
/// One channel of a 64 x 80 picture, top row first.
using Plane = std::vector<double>;
using Planes = std::array<Plane, 3>;

/// One Gaussian of a channel's kernel: its weight and its spread in degrees
/// of visual angle.
struct Gaussian {
  double weight;
  double spread;
};
/// The kernels of the luminance, red-green and blue-yellow channels.
extern const std::array<std::vector<Gaussian>, 3> kKernels;

/// The linear value of an 8-bit sRGB value.
double SrgbToLinear(uint8_t value);
/// CIELAB of a linear sRGB colour (D65 white).
Colour LabOfLinear(const Colour& linear);
/// The opponent channels of one sRGB pixel (3 bytes).
Colour OpponentOf(const uint8_t* rgb);
/// A sampled 1-D Gaussian exp(-x^2 / s^2), s in samples, out to 3 s (at
/// least one sample each side), normalised to sum 1.
std::vector<double> GaussianTaps(double spread);
/// The opponent channels of a 64 x 80 sRGB picture after the eye's filters.
Planes FilteredOpponent(const uint8_t* rgb, double samples_per_degree);
/// CIELAB of one pixel of filtered opponent channels.
Colour LabOfOpponent(const Colour& opponent);
/// CIELAB of each pixel of a 64 x 80 sRGB picture after the eye's filters.
std::vector<Colour> FilteredLab(const uint8_t* rgb, double samples_per_degree);
/// Delta E*ab (1976) of two CIELAB colours.
double DeltaE(const Colour& a, const Colour& b);

}  // namespace perceptual
