#include "picture/exact_math.h"

#include <cmath>

namespace exact {

/// e^x for x <= 0.
double Exp(double x) {
  if (x < -700.0) return 0.0;
  constexpr double kLn2 = 0.6931471805599453;
  const double k = std::floor(x / kLn2 + 0.5);
  const double r = x - k * kLn2;  // |r| <= ln 2 / 2 (nearly)
  double term = 1.0, sum = 1.0;
  for (int n = 1; n <= 18; ++n) {
    term *= r / n;
    sum += term;
  }
  return std::ldexp(sum, static_cast<int>(k));
}

/// The cube root of t > 0, by Newton's method from a scaled start.
double Cbrt(double t) {
  int e = 0;
  double m = std::frexp(t, &e);  // t = m 2^e, m in [0.5, 1)
  int q = e / 3, rem = e % 3;
  if (rem < 0) rem += 3, q -= 1;
  m = std::ldexp(m, rem);      // [0.5, 4): the root lies in [0.79, 1.59]
  double y = (m + 2.0) / 3.0;  // the tangent at 1; six steps reach double precision
  for (int i = 0; i < 6; ++i) y -= (y * y * y - m) / (3.0 * y * y);
  return std::ldexp(y, q);
}

/// cos and sin of 2 pi k / n, by their series.
void CosSin(int k, int n, double* c, double* s) {
  constexpr double kPi = 3.14159265358979323846;
  int m = k % n;
  if (m > n / 2) m -= n;  // the angle in [-pi, pi]
  const double angle = 2.0 * kPi * m / n;
  double term = 1.0, cos_sum = 1.0, sin_sum = 0.0;
  for (int i = 1; i <= 40; ++i) {
    term *= angle / i;
    switch (i % 4) {
      case 1:
        sin_sum += term;
        break;
      case 2:
        cos_sum -= term;
        break;
      case 3:
        sin_sum -= term;
        break;
      default:
        cos_sum += term;
        break;
    }
  }
  *c = cos_sum;
  *s = sin_sum;
}

}  // namespace exact
