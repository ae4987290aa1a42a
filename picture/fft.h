// A two-dimensional FFT large enough for the correlation of a face with a
// table that reaches kReach pixels each way, without wrapping onto the
// face: 64 + 48 columns and 80 + 48 rows fit in 128 x 128. Radix 2, in
// single precision, its twiddles from exact::CosSin, so that it gives the
// same bits everywhere. The search of the bank colours takes the spectra
// of its kernels and of a face's error with it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "bank/bank_format.h"

namespace fft {

constexpr int kFftWidth = 128;
constexpr int kFftHeight = 128;
constexpr int kReach = kFftHeight - kFaceHeight;
static_assert(kReach <= kFftWidth - kFaceWidth);
constexpr std::size_t kFftSize = static_cast<std::size_t>(kFftWidth) * kFftHeight;

/// The FFTs are in single precision: what they give (the error's
/// correlation with the kernels at the start) is kept in single precision.
using Real = float;

struct Spectrum {
  std::vector<Real> re, im;  // [row][column]
  Spectrum() : re(kFftSize, 0.0f), im(kFftSize, 0.0f) {}
};

/// The FFT of one row of kFftWidth values, in place; inverse conjugates
/// the twiddles (no scaling).
void RowFft(Real* re, Real* im, bool inverse);

/// The FFTs of every column of a spectrum, in place, as RowFft.
void ColumnFfts(Spectrum* s, bool inverse);

/// The spectrum of the plane that value(x, y, &re, &im) gives for x0 to x1
/// and y0 to y1 (taken modulo the FFT's size), zero elsewhere.
template <typename Value>
void Forward(int x0, int x1, int y0, int y1, Value value, Spectrum* out) {
  std::fill(out->re.begin(), out->re.end(), 0.0f);
  std::fill(out->im.begin(), out->im.end(), 0.0f);
  for (int y = y0; y <= y1; ++y) {
    const std::size_t row = static_cast<std::size_t>((y + kFftHeight) % kFftHeight) * kFftWidth;
    for (int x = x0; x <= x1; ++x) {
      const std::size_t at = row + static_cast<std::size_t>((x + kFftWidth) % kFftWidth);
      value(x, y, &out->re[at], &out->im[at]);
    }
    RowFft(out->re.data() + row, out->im.data() + row, false);
  }
  ColumnFfts(out, false);
}

/// The spectra of two real planes from the spectrum of the first plus i
/// times the second: A(k) = (X(k) + X*(-k)) / 2, B(k) = (X(k) - X*(-k)) / 2i.
void SplitPair(const Spectrum& x, Spectrum* a, Spectrum* b);

/// The face's part (64 x 80) of the inverse of a spectrum, which it
/// overwrites: the real part into first, the imaginary into second (when
/// given), so that one inverse gives two real planes; scaled by 1 / kFftSize,
/// so that the inverse of Forward gives the plane back.
void InverseToFace(Spectrum* in, float* first, float* second);

}  // namespace fft
