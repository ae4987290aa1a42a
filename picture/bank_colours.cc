#include "picture/bank_colours.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "bank/bank_format.h"
#include "picture/dither_search.h"
#include "platform/vector.h"

namespace {

/// Index of the bank colour whose channels are (r, g, b), each 0 or 1: the
/// bank's layout (bank_format.h) as shifts, for the loops over pixels.
[[maybe_unused]] MUG_HOT uint8_t IndexOf(int r, int g, int b) {
  return static_cast<uint8_t>(b | r << 1 | g << 2);
}

constexpr bool IndexOfIsTheBanksLayout() {
  for (int rgb = 0; rgb < 8; ++rgb) {
    const int r = rgb & 1, g = rgb >> 1 & 1, b = rgb >> 2 & 1;
    if ((b | r << 1 | g << 2) != ColourIndexOf(r, g, b)) return false;
  }
  return true;
}
static_assert(IndexOfIsTheBanksLayout());

#if MUG_SSE2
// (SSE2 means x86, little-endian: the indices of a few pixels are stored as
// one word, the first pixel in the low byte.)

/// The colour index of the channels' bits as _mm_movemask_ps gives them
/// (bit 0 red, bit 1 green, bit 2 blue): the three bits rotated left by one.
MUG_HOT constexpr uint32_t IndexOfMask(int set) {
  return static_cast<uint32_t>((set << 1 | set >> 2) & 7);
}

constexpr bool IndexOfMaskIsTheBanksLayout() {
  for (int set = 0; set < 8; ++set) {
    if (IndexOfMask(set) != static_cast<uint32_t>(ColourIndexOf(set & 1, set & 2, set & 4))) {
      return false;
    }
  }
  return true;
}
static_assert(IndexOfMaskIsTheBanksLayout());

/// One pixel's three channels, the fourth lane 0, read as four floats from
/// the pixel on: not for the last pixel of a face.
MUG_HOT __m128 LoadRgbAhead(const float* rgb) {
  return _mm_and_ps(_mm_loadu_ps(rgb), _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
}

/// The same, read as four floats from the one before the pixel: not for the
/// first pixel of a face.
MUG_HOT __m128 LoadRgbBehind(const float* rgb) {
  return _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(_mm_loadu_ps(rgb - 1)), 4));
}

/// One row of the diffusion below, the three channels of a pixel in the
/// lanes of one vector, left to right for kDir 1 and right to left for -1:
/// the same operations in the same order, so the same results. The error
/// for the row below is summed in registers: a position there gets the
/// shares of the pixel before it (in the row's order), of the pixel above
/// it and of the pixel after it, in that order (((0 + e * 1/16) + e * 5/16)
/// + e * 3/16, as when each was added in memory), and is stored once, when
/// the last of them is added.
template <int kDir>
MUG_HOT void DiffuseRow(const float* row, const float (*below_here)[4], float (*below)[4],
                        uint8_t* out) {
  constexpr int kW = kFaceWidth;
  const __m128 lo = _mm_set1_ps(-0.5f), hi = _mm_set1_ps(1.5f), half = _mm_set1_ps(0.5f);
  const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  const __m128 w7 = _mm_set1_ps(7.0f / 16), w3 = _mm_set1_ps(3.0f / 16);
  const __m128 w5 = _mm_set1_ps(5.0f / 16), w1 = _mm_set1_ps(1.0f / 16);
  __m128 carry = zero;
  __m128 behind = zero;  // the position before the pixel's, waiting for its share
  __m128 under = zero;   // the pixel's own position, with the share of the one before
  for (int group = 0; group < kW; group += 4) {
    uint32_t four = 0;  // the indices of four pixels, the leftmost in the low byte
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      const int x = kDir > 0 ? group + k : kW - 1 - group - k;
      const int m = x + 1;  // column in the margined rows
      const __m128 rgb = kDir > 0 ? LoadRgbAhead(row + x * 3) : LoadRgbBehind(row + x * 3);
      __m128 value = _mm_add_ps(_mm_add_ps(rgb, _mm_load_ps(below_here[m])), carry);
      // max gives its second operand for a NaN: a NaN becomes lo, as in Clamp.
      value = _mm_min_ps(_mm_max_ps(value, lo), hi);
      const __m128 set = _mm_cmpge_ps(value, half);
      const __m128 error = _mm_sub_ps(value, _mm_and_ps(set, one));
      carry = _mm_mul_ps(error, w7);
      _mm_store_ps(below[m - kDir], _mm_add_ps(behind, _mm_mul_ps(error, w3)));
      behind = _mm_add_ps(under, _mm_mul_ps(error, w5));
      under = _mm_add_ps(zero, _mm_mul_ps(error, w1));
      four |= IndexOfMask(_mm_movemask_ps(set) & 7) << 8 * (x % 4);
    }
    std::memcpy(out + (kDir > 0 ? group : kW - 4 - group), &four, 4);
  }
  // The last pixel's position is complete; the one past it is the margin.
  _mm_store_ps(below[kDir > 0 ? kW : 1], behind);
}

/// Diffusion as in the scalar code below, a row at a time; the error for
/// the row below has one pixel of margin each side (written, never read).
/// The rows go forward and back in pairs, so a forward row is never the
/// last of the face and a backward one never the first, as LoadRgbAhead and
/// LoadRgbBehind need.
void Diffuse(const float* linear, uint8_t* indices) {
  constexpr int kW = kFaceWidth;
  static_assert(kFaceHeight % 2 == 0 && kW % 4 == 0);
  alignas(16) float rows[2][kW + 2][4];
  std::memset(rows[0], 0, sizeof rows[0]);  // nothing is diffused into the top row
  for (int y = 0; y < kFaceHeight; y += 2) {
    const float* row = linear + static_cast<std::size_t>(y) * kW * 3;
    DiffuseRow<1>(row, rows[0], rows[1], indices + y * kW);
    DiffuseRow<-1>(row + kW * 3, rows[1], rows[0], indices + (y + 1) * kW);
  }
}
#else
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

#endif

constexpr uint8_t kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

/// Thresholds strictly between 0 and 1, so that 0 and 1 stay as they are.
constexpr auto kThresholds = [] {
  std::array<std::array<float, 8>, 8> t{};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) t[y][x] = (kBayer8[y][x] + 0.5f) / 64.0f;
  }
  return t;
}();

#if MUG_SSE2
/// The thresholds of a row of the pattern, each repeated for the three
/// channels of its pixel: eight pixels' floats in six vectors.
constexpr auto kChannelThresholds = [] {
  std::array<std::array<float, 24>, 8> t{};
  for (int y = 0; y < 8; ++y) {
    for (int i = 0; i < 24; ++i) t[y][i] = kThresholds[y][i / 3];
  }
  return t;
}();

/// The colour indices of eight pixels, one a byte (the first pixel in the
/// low byte), from their channels' bits three a pixel (bit 3 j + c for
/// channel c of pixel j, as IndexOfMask takes them).
MUG_HOT uint64_t IndicesOfMasks(uint32_t set) {
  // Each pixel's three bits moved up by 5 j in three steps: pixels 4 to 7
  // by 20, then pixels 2, 3 of each four by 10, then the odd ones by 5.
  uint64_t x = (set & 0xFFFu) | uint64_t{set & 0xFFF000u} << 20;
  x = (x & 0x0000003F0000003Fu) | (x & 0x00000FC000000FC0u) << 10;
  x = (x & 0x0007000700070007u) | (x & 0x0038003800380038u) << 5;
  // Then in every byte the bits rotated left by one, as in IndexOfMask.
  return (x << 1 & 0x0606060606060606u) | (x >> 2 & 0x0101010101010101u);
}

/// Eight pixels at a time, their 24 floats compared in six vectors with the
/// thresholds of their pixels, and their indices stored as one word.
void Ordered(const float* linear, uint8_t* indices) {
  static_assert(kFaceWidth % 8 == 0);
  for (int y = 0; y < kFaceHeight; ++y) {
    // (Six named vectors, not an array: an array indexed in a loop stays in
    // memory under the sanitizers' pointer checks.)
    const float* thresholds = kChannelThresholds[y % 8].data();
    const __m128 t0 = _mm_loadu_ps(thresholds), t1 = _mm_loadu_ps(thresholds + 4);
    const __m128 t2 = _mm_loadu_ps(thresholds + 8), t3 = _mm_loadu_ps(thresholds + 12);
    const __m128 t4 = _mm_loadu_ps(thresholds + 16), t5 = _mm_loadu_ps(thresholds + 20);
    const float* row = linear + static_cast<std::size_t>(y) * kFaceWidth * 3;
    for (int x = 0; x < kFaceWidth; x += 8) {
      const float* in = row + x * 3;
      // Bit 3 j + c: channel c of pixel j above its threshold.
      const auto above = [in](int k, __m128 t) {
        return static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(in + 4 * k), t)))
               << 4 * k;
      };
      const uint32_t set =
          above(0, t0) | above(1, t1) | above(2, t2) | above(3, t3) | above(4, t4) | above(5, t5);
      const uint64_t eight = IndicesOfMasks(set);
      std::memcpy(indices + y * kFaceWidth + x, &eight, 8);
    }
  }
}
#else
void Ordered(const float* linear, uint8_t* indices) {
  for (int y = 0; y < kFaceHeight; ++y) {
    for (int x = 0; x < kFaceWidth; ++x) {
      const float threshold = kThresholds[y % 8][x % 8];
      const float* in = linear + (static_cast<std::size_t>(y) * kFaceWidth + x) * 3;
      indices[y * kFaceWidth + x] =
          IndexOf(in[0] > threshold, in[1] > threshold, in[2] > threshold);
    }
  }
}
#endif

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

/// LinearToLab with the table given.
MUG_HOT void LabOf(const float* table, const float rgb[3], float lab[3]) {
  // sRGB primaries, D65 white (X, Y, Z of white: 0.95047, 1, 1.08883).
  const float x = 0.4124564f * rgb[0] + 0.3575761f * rgb[1] + 0.1804375f * rgb[2];
  const float y = 0.2126729f * rgb[0] + 0.7151522f * rgb[1] + 0.0721750f * rgb[2];
  const float z = 0.0193339f * rgb[0] + 0.1191920f * rgb[1] + 0.9503041f * rgb[2];
  const float fx = FastLabF(table, x / 0.95047f);
  const float fy = FastLabF(table, y);
  const float fz = FastLabF(table, z / 1.08883f);
  lab[0] = 116 * fy - 16;
  lab[1] = 500 * (fx - fy);
  lab[2] = 200 * (fy - fz);
}

/// The bank colours in CIELAB, each coordinate of the eight in a row.
struct BankLab {
  alignas(16) float l[8], a[8], b[8];
};

const BankLab& BankLabTable() {
  static const BankLab table = [] {
    BankLab t{};
    for (int i = 0; i < 8; ++i) {
      float rgb[3], lab[3];
      BankColourLinear(i, rgb);
      LinearToLab(rgb, lab);
      t.l[i] = lab[0], t.a[i] = lab[1], t.b[i] = lab[2];
    }
    return t;
  }();
  return table;
}

#if MUG_SSE2
/// Entries i and i + 1 of the LabF table, for one aligned 8-byte read (one
/// check under AddressSanitizer, where an unaligned read takes two).
struct LabPair {
  alignas(8) float here;
  float next;
};

const std::array<LabPair, kLabEntries - 1>& LabPairTable() {
  static const std::array<LabPair, kLabEntries - 1> pairs = [] {
    const std::array<float, kLabEntries>& table = LabTable();
    std::array<LabPair, kLabEntries - 1> t{};
    for (std::size_t i = 0; i + 1 < kLabEntries; ++i) t[i] = LabPair{table[i], table[i + 1]};
    return t;
  }();
  return pairs;
}

/// FastLabF of four values: the same operations lane by lane, the table
/// read for each lane.
MUG_HOT __m128 FastLabF4(const LabPair* table, __m128 t) {
  const __m128 clamped = _mm_min_ps(_mm_max_ps(t, _mm_setzero_ps()), _mm_set1_ps(1.125f));
  const __m128 at = _mm_mul_ps(clamped, _mm_set1_ps(kLabSteps));
  const __m128i i = _mm_cvttps_epi32(at);  // 0 to 4608: the low 16 bits of each lane
  const __m128 fraction = _mm_sub_ps(at, _mm_cvtepi32_ps(i));
  const auto pair = [table](int k) {
    uint64_t both;
    std::memcpy(&both, &table[k], sizeof both);
    return _mm_castsi128_ps(_mm_set_epi64x(0, static_cast<long long>(both)));
  };
  const __m128 p01 = _mm_unpacklo_ps(pair(_mm_extract_epi16(i, 0)), pair(_mm_extract_epi16(i, 2)));
  const __m128 p23 = _mm_unpacklo_ps(pair(_mm_extract_epi16(i, 4)), pair(_mm_extract_epi16(i, 6)));
  const __m128 here = _mm_movelh_ps(p01, p23), next = _mm_movehl_ps(p23, p01);
  return _mm_add_ps(here, _mm_mul_ps(_mm_sub_ps(next, here), fraction));
}

/// LabOf of four pixels (their 12 floats from `rgb` on), a pixel in each
/// lane of lab_l, lab_a and lab_b: the same operations in the same order.
MUG_HOT void LabOf4(const LabPair* table, const float* rgb, __m128& lab_l, __m128& lab_a,
                    __m128& lab_b) {
  // r0 g0 b0 r1 | g1 b1 r2 g2 | b2 r3 g3 b3 as a vector for each channel.
  const __m128 v0 = _mm_loadu_ps(rgb), v1 = _mm_loadu_ps(rgb + 4), v2 = _mm_loadu_ps(rgb + 8);
  const __m128 r =
      _mm_shuffle_ps(v0, _mm_shuffle_ps(v1, v2, _MM_SHUFFLE(0, 1, 0, 2)), _MM_SHUFFLE(2, 0, 3, 0));
  const __m128 g =
      _mm_shuffle_ps(_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(0, 0, 0, 1)),
                     _mm_shuffle_ps(v1, v2, _MM_SHUFFLE(0, 2, 0, 3)), _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 b =
      _mm_shuffle_ps(_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(0, 1, 0, 2)), v2, _MM_SHUFFLE(3, 0, 2, 0));
  const auto times = [](float c, __m128 v) { return _mm_mul_ps(_mm_set1_ps(c), v); };
  const __m128 x =
      _mm_add_ps(_mm_add_ps(times(0.4124564f, r), times(0.3575761f, g)), times(0.1804375f, b));
  const __m128 y =
      _mm_add_ps(_mm_add_ps(times(0.2126729f, r), times(0.7151522f, g)), times(0.0721750f, b));
  const __m128 z =
      _mm_add_ps(_mm_add_ps(times(0.0193339f, r), times(0.1191920f, g)), times(0.9503041f, b));
  const __m128 fx = FastLabF4(table, _mm_div_ps(x, _mm_set1_ps(0.95047f)));
  const __m128 fy = FastLabF4(table, y);
  const __m128 fz = FastLabF4(table, _mm_div_ps(z, _mm_set1_ps(1.08883f)));
  lab_l = _mm_sub_ps(times(116, fy), _mm_set1_ps(16));
  lab_a = times(500, _mm_sub_ps(fx, fy));
  lab_b = times(200, _mm_sub_ps(fy, fz));
}

/// Lane k of v in every lane.
template <int k>
MUG_HOT __m128 Lane(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(k, k, k, k));
}

/// The nearest colours of four pixels at a time, one pixel in each lane:
/// the distances of the scalar code below, each summed in the same order,
/// and the same choice (the first colour at the least distance). In black
/// and white only colours 0 and 7 are considered.
void Nearest(const float* linear, Palette palette, uint8_t* indices) {
  static_assert(kFacePixels % 4 == 0);
  const BankLab& bank = BankLabTable();
  const LabPair* table = LabPairTable().data();
  // The bank colours' coordinates, colour i in lane i % 4 of the vector for
  // i / 4.
  const __m128 l0 = _mm_load_ps(bank.l), l1 = _mm_load_ps(bank.l + 4);
  const __m128 a0 = _mm_load_ps(bank.a), a1 = _mm_load_ps(bank.a + 4);
  const __m128 b0 = _mm_load_ps(bank.b), b1 = _mm_load_ps(bank.b + 4);
  for (std::size_t p = 0; p < kFacePixels; p += 4) {
    __m128 lab_l, lab_a, lab_b;
    LabOf4(table, linear + p * 3, lab_l, lab_a, lab_b);
    // The distance to a colour, given its coordinates in every lane.
    const auto distance = [&](__m128 colour_l, __m128 colour_a, __m128 colour_b) {
      const __m128 dl = _mm_sub_ps(lab_l, colour_l);
      const __m128 da = _mm_sub_ps(lab_a, colour_a);
      const __m128 db = _mm_sub_ps(lab_b, colour_b);
      return _mm_add_ps(_mm_add_ps(_mm_mul_ps(dl, dl), _mm_mul_ps(da, da)), _mm_mul_ps(db, db));
    };
    // A lane takes colour i only at a distance less than its best so far.
    __m128 best_distance = distance(Lane<0>(l0), Lane<0>(a0), Lane<0>(b0));
    __m128i best = _mm_setzero_si128();
    const auto consider = [&](int i, __m128 d) {
      const __m128i less = _mm_castps_si128(_mm_cmplt_ps(d, best_distance));
      // min gives its second operand unless the first is less, as the test.
      best_distance = _mm_min_ps(d, best_distance);
      best = _mm_or_si128(_mm_andnot_si128(less, best), _mm_and_si128(less, _mm_set1_epi32(i)));
    };
    if (palette == Palette::kFull) {
      consider(1, distance(Lane<1>(l0), Lane<1>(a0), Lane<1>(b0)));
      consider(2, distance(Lane<2>(l0), Lane<2>(a0), Lane<2>(b0)));
      consider(3, distance(Lane<3>(l0), Lane<3>(a0), Lane<3>(b0)));
      consider(4, distance(Lane<0>(l1), Lane<0>(a1), Lane<0>(b1)));
      consider(5, distance(Lane<1>(l1), Lane<1>(a1), Lane<1>(b1)));
      consider(6, distance(Lane<2>(l1), Lane<2>(a1), Lane<2>(b1)));
    }
    consider(7, distance(Lane<3>(l1), Lane<3>(a1), Lane<3>(b1)));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(best, best), best);
    const auto four = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
    std::memcpy(indices + p, &four, 4);
  }
}
#else
void Nearest(const float* linear, Palette palette, uint8_t* indices) {
  const BankLab& bank = BankLabTable();
  const float* table = LabTable().data();
  const int step = palette == Palette::kFull ? 1 : 7;  // black and white: 0 and 7
  for (std::size_t p = 0; p < kFacePixels; ++p) {
    float lab[3];
    LabOf(table, linear + p * 3, lab);
    int best = 0;
    float best_distance = 0;
    for (int i = 0; i < 8; i += step) {
      const float dl = lab[0] - bank.l[i];
      const float da = lab[1] - bank.a[i];
      const float db = lab[2] - bank.b[i];
      const float distance = dl * dl + da * da + db * db;
      if (i == 0 || distance < best_distance) best = i, best_distance = distance;
    }
    indices[p] = static_cast<uint8_t>(best);
  }
}
#endif

}  // namespace

void BankColourLinear(int index, float rgb[3]) {
  for (int c = 0; c < 3; ++c) rgb[c] = ColourHasChannel(index, c) ? 1.0f : 0.0f;
}

void LinearToLab(const float rgb[3], float lab[3]) { LabOf(LabTable().data(), rgb, lab); }

void MapToBankColours(const float linear[kFacePixels * 3], DitherMode mode,
                      uint8_t indices[kFacePixels], const std::vector<double>& view,
                      Palette palette) {
  // In black and white, every mode works on the face in grey.
  std::vector<float> grey;
  if (palette == Palette::kBlackAndWhite) {
    grey.resize(kFacePixels * 3);
    for (std::size_t p = 0; p < kFacePixels; ++p) {
      const float* rgb = linear + p * 3;
      grey[p * 3] = grey[p * 3 + 1] = grey[p * 3 + 2] = Luminance(rgb[0], rgb[1], rgb[2]);
    }
    linear = grey.data();
  }
  switch (mode) {
    case DitherMode::kSearch: {
      Diffuse(linear, indices);
      SearchSettings search = view.empty() ? SearchSettings{} : SearchForZooms(view);
      search.palette = palette;
      SearchBankColours(linear, search, indices);
      break;
    }
    case DitherMode::kDiffusion:
      Diffuse(linear, indices);
      break;
    case DitherMode::kOrdered:
      Ordered(linear, indices);
      break;
    case DitherMode::kNone:
      Nearest(linear, palette, indices);
      break;
  }
}
