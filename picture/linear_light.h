// Linear light: the sRGB transfer both ways, by tables fast enough for a
// loop over every pixel of a picture.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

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

/// The luminance (CIE Y, sRGB primaries) of a linear colour, written about
/// green so that a grey (v, v, v) gives v exactly.
MUG_HOT float Luminance(float r, float g, float b) {
  return g + 0.2126729f * (r - g) + 0.0721750f * (b - g);
}
