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

/// The sRGB value of each linear value (i / kLinearSteps)^2.
const std::vector<uint8_t>& LinearTable() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(kLinearSteps + 1);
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

/// Index of the bank colour whose channels are (r, g, b), each 0 or 1.
MUG_HOT uint8_t IndexOf(int r, int g, int b) { return static_cast<uint8_t>(b | r << 1 | g << 2); }

void Diffuse(const float* linear, uint8_t* indices) {
  constexpr int kW = kFaceWidth;
  // The error for the row below, one pixel of margin each side; the error
  // for the next pixel of the row is carried along.
  float rows[2][kW + 2][3] = {};
  for (int y = 0; y < kFaceHeight; ++y) {
    float(*below_here)[3] = rows[y % 2];  // filled while the row above was done
    float(*below)[3] = rows[(y + 1) % 2];
    for (auto& e : rows[(y + 1) % 2]) e[0] = e[1] = e[2] = 0.0f;
    const bool forward = y % 2 == 0;
    const int dir = forward ? 1 : -1;
    float carry[3] = {0, 0, 0};
    const float* row = linear + static_cast<std::size_t>(y) * kW * 3;
    uint8_t* out = indices + y * kW;
    for (int step = 0; step < kW; ++step) {
      const int x = forward ? step : kW - 1 - step;
      const float* in = row + x * 3;
      const int m = x + 1;  // column in the margined rows
      int bit[3];
      for (int c = 0; c < 3; ++c) {
        const float value = Clamp(in[c] + below_here[m][c] + carry[c], -0.5f, 1.5f);
        bit[c] = value >= 0.5f;
        const float error = value - static_cast<float>(bit[c]);
        carry[c] = error * (7.0f / 16);
        below[m - dir][c] += error * (3.0f / 16);
        below[m][c] += error * (5.0f / 16);
        below[m + dir][c] += error * (1.0f / 16);
      }
      out[x] = IndexOf(bit[0], bit[1], bit[2]);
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

double LabF(double t) {
  constexpr double kDelta = 6.0 / 29;
  return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3 * kDelta * kDelta) + 4.0 / 29;
}

/// LabF at t = i / kLabSteps, for t from 0 to 1.125 (X / Xn of a linear
/// colour is at most 1.0001): linearly interpolated, it is within 0.001 of
/// LabF, far closer than any two bank colours.
constexpr int kLabSteps = 4096;
constexpr int kLabEntries = kLabSteps * 9 / 8 + 2;

const std::array<float, kLabEntries>& LabTable() {
  static const std::array<float, kLabEntries> table = [] {
    std::array<float, kLabEntries> t{};
    for (int i = 0; i < kLabEntries; ++i)
      t[i] = static_cast<float>(LabF(static_cast<double>(i) / kLabSteps));
    return t;
  }();
  return table;
}

MUG_HOT float FastLabF(const float* table, float t) {
  const float at = Clamp(t, 0.0f, 1.125f) * kLabSteps;
  const auto i = static_cast<int>(at);
  const float fraction = at - static_cast<float>(i);
  return table[i] + (table[i + 1] - table[i]) * fraction;
}

void Nearest(const float* linear, uint8_t* indices) {
  static const std::array<std::array<float, 3>, 8> bank_lab_table = [] {
    std::array<std::array<float, 3>, 8> lab{};
    for (int i = 0; i < 8; ++i) {
      float rgb[3];
      BankColourLinear(i, rgb);
      LinearToLab(rgb, lab[i].data());
    }
    return lab;
  }();
  const auto* bank_lab = bank_lab_table.data()->data();
  for (std::size_t p = 0; p < kFacePixels; ++p) {
    float lab[3];
    LinearToLab(linear + p * 3, lab);
    int best = 0;
    float best_distance = 0;
    for (int i = 0; i < 8; ++i) {
      const float dl = lab[0] - bank_lab[i * 3];
      const float da = lab[1] - bank_lab[i * 3 + 1];
      const float db = lab[2] - bank_lab[i * 3 + 2];
      const float distance = dl * dl + da * da + db * db;
      if (i == 0 || distance < best_distance) best = i, best_distance = distance;
    }
    indices[p] = static_cast<uint8_t>(best);
  }
}

}  // namespace

float SrgbToLinear(uint8_t value) { return SrgbTable()[value]; }

const std::array<float, 256>& SrgbLinearTable() { return SrgbTable(); }

uint8_t LinearToSrgb(float value) { return LinearTable()[LinearIndex(Clamp(value, 0.0f, 1.0f))]; }

const uint8_t* LinearSrgbTable() { return LinearTable().data(); }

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
  const float* table = LabTable().data();
  const float fx = FastLabF(table, x / 0.95047f);
  const float fy = FastLabF(table, y);
  const float fz = FastLabF(table, z / 1.08883f);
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
