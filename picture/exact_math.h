// Arithmetic that gives the same bits on every machine and system: only
// +, -, *, / and the exact scalings (frexp, ldexp), which IEEE 754 rounds
// the same everywhere, where the C library's exp, cbrt, cos and sin may
// differ in their last bit between systems. The search's tables are built
// with these, so that a face is the same bytes on Linux and on Windows.
#pragma once

namespace exact {

/// e^x for x <= 0 (0 below -700), to within a few units in the last place.
double Exp(double x);

/// The cube root of t > 0, by Newton's method from a scaled start.
double Cbrt(double t);

/// cos and sin of 2 pi k / n (n > 0), by their series over the angle
/// brought into [-pi, pi].
void CosSin(int k, int n, double* c, double* s);

}  // namespace exact
