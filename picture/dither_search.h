// The bank colours of a face chosen by a search against a model of the eye,
// in the manner of direct binary search (Analoui and Allebach): from a
// start (the error diffusion's face), each pixel is tried in each of the
// eight colours (or in black and white alone, SearchSettings::palette) and
// swapped with each of its eight neighbours, and every change that lowers
// the error the model sees is kept, pass after pass.
//
// The model. The error of a face is its colours' difference from the
// picture as fitted, pixel by pixel, in CIELAB linearised at each pixel's
// picture colour (so that a step in the dark weighs as the eye weighs it).
// Its three channels are blurred as the eye blurs them, in the manner of
// S-CIELAB (Zhang and Wandell): lightness by the luminance kernel, a* by
// the red-green one and b* by the blue-yellow one (sums of Gaussians, the
// lightness ones narrower), at each viewing condition; the error is the sum
// over conditions of the squared blurred error, each condition weighted by
// its kernels' response to one pixel so that none dominates. The blur is
// taken over the whole plane (nothing outside the face), so the error is a
// quadratic form of the face's error with a fixed kernel: a trial costs a
// few multiply-adds against the kernel's correlation with the error, and a
// kept change updates that correlation within the kernel's reach.
//
// Everything is deterministic: the tables are built with IEEE arithmetic
// alone (no library exp or cbrt), and the search stops after a fixed
// number of passes, not at a time, so that a face is the same on every
// machine and system.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/bank_colours.h"
#include "picture/face_types.h"

/// Face pixels a degree of visual angle for a face shown `zoom` times its
/// size on a 96 dpi screen seen from 60 cm (39.6 at 1 x).
double ScreenSamplesPerDegree(double zoom);

struct SearchSettings {
  /// The viewing conditions the error covers, in face pixels a degree:
  /// by default the face at 1 x, 2 x and 3 x on that screen.
  std::vector<double> samples_per_degree = {ScreenSamplesPerDegree(1), ScreenSamplesPerDegree(2),
                                            ScreenSamplesPerDegree(3)};
  /// Each condition's share of the error (1 for a condition not given),
  /// each first divided by the start's error at it, so that a share is a
  /// share of the improvement. By default the face at its own size counts
  /// six times as much as each enlarged one: it is how the game shows a
  /// face, and there the diffusion's face is already good, which a search
  /// for the larger sizes alone makes worse.
  std::vector<double> weights = {6, 1, 1};
  /// At most this many passes over the face.
  int max_passes = 8;
  /// The colours a pixel may be changed to; black and white from a start
  /// of black and white gives black and white (a swap with a neighbour
  /// brings no other colour).
  Palette palette = Palette::kFull;
};

/// The settings for a face seen at these zooms on that screen (1: its own
/// size): a condition for each, the face at its own size counting six times
/// as much as each other one (so the zooms 1, 2, 3 give the defaults above).
SearchSettings SearchForZooms(const std::vector<double>& zooms);

struct SearchResult {
  double start_error = 0.0;     // the model's error of the start
  double error = 0.0;           // and of the result
  int passes = 0;               // passes made (the last changed nothing, unless at the limit)
  long changes = 0;             // changes kept
  std::vector<double> weights;  // each condition's weight in the error
};

/// Improves `indices` (the start in, the result out; colour indices, top
/// row first) for the face in linear RGB `linear` (top row first, 3 floats
/// a pixel, 0 to 1). A face whose model error is zero is left as it is.
SearchResult SearchBankColours(const float linear[kFacePixels * 3], const SearchSettings& settings,
                               uint8_t indices[kFacePixels]);

/// The model's error of a face with its conditions weighted as given
/// (SearchResult::weights), computed whole, for tests: the search's own
/// figures come from its bookkeeping of each change.
double SearchError(const float linear[kFacePixels * 3], const SearchSettings& settings,
                   const std::vector<double>& weights, const uint8_t indices[kFacePixels]);
