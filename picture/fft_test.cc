// The search's FFT and its exact arithmetic, each against what it stands
// for: a plane brought back whole by its inverse, two real planes apart
// from one transform, and e^x, cube roots, cosines and sines as the C
// library computes them, to within a few bits.
#include "picture/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "picture/exact_math.h"

namespace {

/// A plane of the face's size with no symmetry to hide a wrong index.
float PlaneValue(int x, int y, int seed) {
  return static_cast<float>(std::sin(0.37 * x * seed + 0.11 * y * y) + 0.01 * (x - 2 * y));
}

TEST(Fft, TheInverseGivesTheFaceBack) {
  fft::Spectrum spectrum;
  fft::Forward(
      0, kFaceWidth - 1, 0, kFaceHeight - 1,
      [](int x, int y, fft::Real* re, fft::Real* im) {
        *re = PlaneValue(x, y, 1);
        *im = PlaneValue(x, y, 2);
      },
      &spectrum);
  std::vector<float> real(kFaceWidth * kFaceHeight), imaginary(real.size());
  fft::InverseToFace(&spectrum, real.data(), imaginary.data());
  for (int y = 0; y < kFaceHeight; ++y) {
    for (int x = 0; x < kFaceWidth; ++x) {
      const std::size_t p = static_cast<std::size_t>(y) * kFaceWidth + x;
      ASSERT_NEAR(real[p], PlaneValue(x, y, 1), 1e-5) << x << "," << y;
      ASSERT_NEAR(imaginary[p], PlaneValue(x, y, 2), 1e-5) << x << "," << y;
    }
  }
}

TEST(Fft, SplitsTheSpectraOfTwoRealPlanes) {
  // One transform of a + i b, split, against the transforms of a and b.
  const auto transform = [](int seed_re, int seed_im, fft::Spectrum* out) {
    fft::Forward(
        -3, kFaceWidth + 2, -5, kFaceHeight - 1,
        [&](int x, int y, fft::Real* re, fft::Real* im) {
          *re = seed_re ? PlaneValue(x, y, seed_re) : 0.0f;
          *im = seed_im ? PlaneValue(x, y, seed_im) : 0.0f;
        },
        out);
  };
  fft::Spectrum both, a, b, only_a, only_b;
  transform(3, 4, &both);
  transform(3, 0, &only_a);
  transform(4, 0, &only_b);
  fft::SplitPair(both, &a, &b);
  for (std::size_t k = 0; k < fft::kFftSize; ++k) {
    ASSERT_NEAR(a.re[k], only_a.re[k], 2e-3) << k;
    ASSERT_NEAR(a.im[k], only_a.im[k], 2e-3) << k;
    ASSERT_NEAR(b.re[k], only_b.re[k], 2e-3) << k;
    ASSERT_NEAR(b.im[k], only_b.im[k], 2e-3) << k;
  }
}

TEST(ExactMath, AgreesWithTheLibraryToWithinAFewBits) {
  for (const double x : {0.0, -1e-9, -0.3466, -1.0, -2.5, -17.25, -300.0, -699.0}) {
    // The reduction by k ln 2 costs a bit for every few doublings of |x|.
    EXPECT_NEAR(exact::Exp(x), std::exp(x), 1e-13 * std::exp(x)) << x;
  }
  EXPECT_EQ(exact::Exp(-701.0), 0.0);
  for (const double t : {1e-300, 1e-9, 0.008856, 0.5, 1.0, 2.0, 27.0, 1e12, 1e300}) {
    EXPECT_NEAR(exact::Cbrt(t), std::cbrt(t), 4e-16 * std::cbrt(t)) << t;
  }
  constexpr double kPi = 3.14159265358979323846;
  for (const int n : {2, 3, 128}) {
    for (int k = -n; k <= 2 * n; ++k) {
      double c = 0.0, s = 0.0;
      exact::CosSin(k, n, &c, &s);
      // The library's at the same angle in [-pi, pi]; the series of up to
      // pi loses a few bits to cancellation, nothing at single precision.
      int m = ((k % n) + n) % n;
      if (m > n / 2) m -= n;
      EXPECT_NEAR(c, std::cos(2.0 * kPi * m / n), 1e-14) << k << "/" << n;
      EXPECT_NEAR(s, std::sin(2.0 * kPi * m / n), 1e-14) << k << "/" << n;
    }
  }
}

}  // namespace
