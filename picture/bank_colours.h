// Linear light and the bank's eight colours: the sRGB transfer both ways,
// and the mapping of a 64 x 80 picture in linear RGB to colour indices.
//
// The bank's colours are the corners of the RGB cube (index bit 0 blue,
// bit 1 red, bit 2 green; see DefaultColour in intake/face_bitmap.h), so in
// linear light each channel can be dithered on its own between 0 and 1.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "picture/face_picture.h"

/// Inlined even where the sanitizers' checks make functions look large.
#define MUG_HOT [[gnu::always_inline]] inline

/// value limited to lo to hi; a NaN becomes lo.
MUG_HOT float Clamp(float value, float lo, float hi) {
  return value > lo ? (value < hi ? value : hi) : lo;
}

/// The linear value (0 to 1) of an 8-bit sRGB value: exactly 0 and 1 at 0
/// and 255.
float SrgbToLinear(uint8_t value);

/// The 8-bit sRGB value nearest to a linear value (clamped to 0 to 1).
/// LinearToSrgb(SrgbToLinear(v)) == v for every v.
uint8_t LinearToSrgb(float value);

/// The table behind SrgbToLinear, for loops over many pixels.
const std::array<float, 256>& SrgbLinearTable();

/// The steps of the table behind LinearToSrgb: entry i is the sRGB value
/// of the linear value (i / kLinearSteps)^2, fine enough at both ends for
/// every 8-bit value to come back, and small enough (8 KB) to stay in the
/// cache.
inline constexpr int kLinearSteps = 8191;

/// The index into that table (kLinearSteps + 1 entries) of a linear value
/// in 0 to 1.
MUG_HOT std::size_t LinearIndex(float value) {
  return static_cast<std::size_t>(std::sqrt(value) * kLinearSteps + 0.5f);
}

/// Bank colour `index` (0 to 7) in linear RGB: each channel 0 or 1.
void BankColourLinear(int index, float rgb[3]);

/// The colour indices (top row first) of a face given in linear RGB (top
/// row first, 3 floats a pixel, each 0 to 1):
/// - kDiffusion: serpentine Floyd-Steinberg error diffusion, each channel
///   on its own, with the diffused values clamped to -0.5 to 1.5 so that
///   errors cannot run away;
/// - kOrdered: an 8 x 8 Bayer threshold pattern;
/// - kNone: the bank colour nearest in CIELAB (D65).
/// A pixel that is exactly a bank colour, in a picture of nothing else, is
/// that colour in every mode.
void MapToBankColours(const float linear[kFacePixels * 3], DitherMode mode,
                      uint8_t indices[kFacePixels]);

/// A linear RGB colour in CIELAB (D65 white), for the nearest-colour choice
/// and for tests that measure how near two colours are.
void LinearToLab(const float rgb[3], float lab[3]);
