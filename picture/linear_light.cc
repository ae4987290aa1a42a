/*
 * Converts between 8-bit sRGB and linear light through two tables, each built on first use and
 * read-only from then on.
 */
#include "picture/linear_light.h"

#include <algorithm>
#include <vector>

namespace {

/// Linear values of the 256 sRGB values.
const std::array<float, 256>& SrgbTable() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      t[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    t[0] = 0.0f;
    t[255] = 1.0f;
    return t;
  }();
  return table;
}

/// The sRGB value of each linear value (i / kLinearSteps)^2.
const std::vector<uint8_t>& LinearTable() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(kLinearSteps + 1);
    // Even steps in the square root crowd the entries near black, where neighbouring sRGB values
    // lie closest together.
    for (int i = 0; i <= kLinearSteps; ++i) {
      const double root = static_cast<double>(i) / kLinearSteps;
      const double l = root * root;
      const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
      t[i] = static_cast<uint8_t>(std::clamp(std::lround(c * 255.0), 0L, 255L));
    }
    return t;
  }();
  return table;
}

}  // namespace

float SrgbToLinear(uint8_t value) { return SrgbTable()[value]; }

const std::array<float, 256>& SrgbLinearTable() { return SrgbTable(); }

// The lookup is unchecked, so the clamp must come first: it turns a NaN into 0 and holds the index
// to 0 to 8191.
uint8_t LinearToSrgb(float value) { return LinearTable()[LinearIndex(Clamp(value, 0.0f, 1.0f))]; }
