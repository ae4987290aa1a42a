#include "picture/bank_colours.h"

#include <algorithm>
#include <array>
#include <cmath>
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

constexpr int kLinearSteps = 65535;

/// The sRGB value of each linear value i / 65535.
const std::vector<uint8_t>& LinearTable() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(kLinearSteps + 1);
    for (int i = 0; i <= kLinearSteps; ++i) {
      const double l = static_cast<double>(i) / kLinearSteps;
      const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
      t[i] = static_cast<uint8_t>(std::clamp(std::lround(c * 255.0), 0L, 255L));
    }
    return t;
  }();
  return table;
}

/// Index of the bank colour whose channels are (r, g, b), each 0 or 1.
inline uint8_t IndexOf(int r, int g, int b) { return static_cast<uint8_t>(b | r << 1 | g << 2); }

void Diffuse(const float* linear, uint8_t* indices) {
  constexpr int kW = kFaceWidth;
  // Two rows of pending error per channel, one pixel of margin each side.
  float rows[2][kW + 2][3] = {};
  for (int y = 0; y < kFaceHeight; ++y) {
    float(*cur)[3] = rows[y % 2];
    float(*next)[3] = rows[(y + 1) % 2];
    for (int i = 0; i < kW + 2; ++i) next[i][0] = next[i][1] = next[i][2] = 0.0f;
    const bool forward = y % 2 == 0;
    const int dir = forward ? 1 : -1;
    for (int step = 0; step < kW; ++step) {
      const int x = forward ? step : kW - 1 - step;
      const float* in = linear + (static_cast<std::size_t>(y) * kW + x) * 3;
      const int m = x + 1;  // margin-shifted column
      int bit[3];
      for (int c = 0; c < 3; ++c) {
        const float value = std::clamp(in[c] + cur[m][c], -0.5f, 1.5f);
        bit[c] = value >= 0.5f;
        const float error = value - static_cast<float>(bit[c]);
        cur[m + dir][c] += error * (7.0f / 16);
        next[m - dir][c] += error * (3.0f / 16);
        next[m][c] += error * (5.0f / 16);
        next[m + dir][c] += error * (1.0f / 16);
      }
      indices[y * kW + x] = IndexOf(bit[0], bit[1], bit[2]);
    }
  }
}

constexpr uint8_t kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

void Ordered(const float* linear, uint8_t* indices) {
  for (int y = 0; y < kFaceHeight; ++y) {
    for (int x = 0; x < kFaceWidth; ++x) {
      // Thresholds strictly between 0 and 1, so that 0 and 1 stay as they are.
      const float threshold = (kBayer8[y % 8][x % 8] + 0.5f) / 64.0f;
      const float* in = linear + (static_cast<std::size_t>(y) * kFaceWidth + x) * 3;
      indices[y * kFaceWidth + x] =
          IndexOf(in[0] > threshold, in[1] > threshold, in[2] > threshold);
    }
  }
}

float LabF(float t) {
  constexpr float kDelta = 6.0f / 29;
  return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3 * kDelta * kDelta) + 4.0f / 29;
}

void Nearest(const float* linear, uint8_t* indices) {
  static const std::array<std::array<float, 3>, 8> bank_lab = [] {
    std::array<std::array<float, 3>, 8> lab{};
    for (int i = 0; i < 8; ++i) {
      float rgb[3];
      BankColourLinear(i, rgb);
      LinearToLab(rgb, lab[i].data());
    }
    return lab;
  }();
  for (std::size_t p = 0; p < kFacePixels; ++p) {
    float lab[3];
    LinearToLab(linear + p * 3, lab);
    int best = 0;
    float best_distance = 0;
    for (int i = 0; i < 8; ++i) {
      const float dl = lab[0] - bank_lab[i][0];
      const float da = lab[1] - bank_lab[i][1];
      const float db = lab[2] - bank_lab[i][2];
      const float distance = dl * dl + da * da + db * db;
      if (i == 0 || distance < best_distance) best = i, best_distance = distance;
    }
    indices[p] = static_cast<uint8_t>(best);
  }
}

}  // namespace

float SrgbToLinear(uint8_t value) { return SrgbTable()[value]; }

uint8_t LinearToSrgb(float value) {
  const float v = std::clamp(value, 0.0f, 1.0f);
  return LinearTable()[static_cast<std::size_t>(v * kLinearSteps + 0.5f)];
}

void BankColourLinear(int index, float rgb[3]) {
  rgb[0] = index & 2 ? 1.0f : 0.0f;
  rgb[1] = index & 4 ? 1.0f : 0.0f;
  rgb[2] = index & 1 ? 1.0f : 0.0f;
}

void LinearToLab(const float rgb[3], float lab[3]) {
  // sRGB primaries, D65 white (X, Y, Z of white: 0.95047, 1, 1.08883).
  const float x = 0.4124564f * rgb[0] + 0.3575761f * rgb[1] + 0.1804375f * rgb[2];
  const float y = 0.2126729f * rgb[0] + 0.7151522f * rgb[1] + 0.0721750f * rgb[2];
  const float z = 0.0193339f * rgb[0] + 0.1191920f * rgb[1] + 0.9503041f * rgb[2];
  const float fx = LabF(x / 0.95047f);
  const float fy = LabF(y);
  const float fz = LabF(z / 1.08883f);
  lab[0] = 116 * fy - 16;
  lab[1] = 500 * (fx - fy);
  lab[2] = 200 * (fy - fz);
}

void MapToBankColours(const float linear[kFacePixels * 3], DitherMode mode,
                      uint8_t indices[kFacePixels]) {
  switch (mode) {
    case DitherMode::kDiffusion:
      Diffuse(linear, indices);
      break;
    case DitherMode::kOrdered:
      Ordered(linear, indices);
      break;
    case DitherMode::kNone:
      Nearest(linear, indices);
      break;
  }
}
