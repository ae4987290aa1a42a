/*
 * Transforms 128 x 128 complex planes, held as separate real and imaginary arrays, and separates
 * the spectra of two real planes packed into one. Each direction has its own table of twiddles and
 * bit reversals, built on first use and only read after that by the row and column passes. The
 * inverse takes the columns before the rows, so that it can leave out the rows past the face.
 */
#include "picture/fft.h"

#include <utility>

#include "picture/exact_math.h"

namespace fft {
namespace {

/// The twiddles and bit reversals of one length.
class Fft1 {
 public:
  // n must be a power of two: for any other, the bit count rounds up and a reversed index can pass
  // the end of the data. Half a turn of twiddles is enough, as j * step in Run stays below n / 2.
  explicit Fft1(int n) : n_(n), cos_(static_cast<std::size_t>(n / 2)), sin_(cos_.size()), rev_(n) {
    for (int k = 0; k < n / 2; ++k) {
      double c = 0.0, s = 0.0;
      exact::CosSin(k, n, &c, &s);
      cos_[static_cast<std::size_t>(k)] = static_cast<Real>(c);
      sin_[static_cast<std::size_t>(k)] = static_cast<Real>(s);
    }
    int bits = 0;
    while ((1 << bits) < n) ++bits;
    for (int i = 0; i < n; ++i) {
      int r = 0;
      // Bit b moves to place bits - 1 - b: with n = 128 (7 bits), 3 (0000011) becomes 96
      // (1100000).
      for (int b = 0; b < bits; ++b) r |= (i >> b & 1) << (bits - 1 - b);
      rev_[static_cast<std::size_t>(i)] = r;
    }
  }

  /// In place over n values `stride` apart; `inverse` conjugates the
  /// twiddles (no scaling).
  void Run(Real* re, Real* im, std::size_t stride, bool inverse) const {
    for (int i = 0; i < n_; ++i) {
      const int r = rev_[static_cast<std::size_t>(i)];
      // Each pair is swapped from its smaller index alone; a second swap from the larger would
      // undo the first.
      if (r > i) {
        std::swap(re[i * stride], re[r * stride]);
        std::swap(im[i * stride], im[r * stride]);
      }
    }
    const Real sign = inverse ? 1.0f : -1.0f;
    for (int half = 1; half < n_; half *= 2) {
      // One table serves every stage: for n = 128 and half = 4, step is 16, so j = 3 reads entry
      // 48, which is 3/8 of a turn.
      const int step = n_ / (2 * half);
      for (int start = 0; start < n_; start += 2 * half) {
        for (int j = 0; j < half; ++j) {
          const Real wr = cos_[static_cast<std::size_t>(j * step)];
          const Real wi = sign * sin_[static_cast<std::size_t>(j * step)];
          const std::size_t a = (start + j) * stride, b = (start + j + half) * stride;
          const Real tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
          // b is written before a, while a still holds its old value; tr and ti already carry the
          // old b.
          re[b] = re[a] - tr, im[b] = im[a] - ti;
          re[a] += tr, im[a] += ti;
        }
      }
    }
  }

 private:
  int n_;
  std::vector<Real> cos_, sin_;
  std::vector<int> rev_;
};

const Fft1& RowTransform() {
  static const Fft1 fft(kFftWidth);
  return fft;
}
const Fft1& ColumnFft() {
  static const Fft1 fft(kFftHeight);
  return fft;
}

}  // namespace

void RowFft(Real* re, Real* im, bool inverse) { RowTransform().Run(re, im, 1, inverse); }

// Each column gathered into one run of memory first.
void ColumnFfts(Spectrum* s, bool inverse) {
  Real re[kFftHeight], im[kFftHeight];
  for (int x = 0; x < kFftWidth; ++x) {
    for (int y = 0; y < kFftHeight; ++y) {
      re[y] = s->re[static_cast<std::size_t>(y) * kFftWidth + x];
      im[y] = s->im[static_cast<std::size_t>(y) * kFftWidth + x];
    }
    ColumnFft().Run(re, im, 1, inverse);
    for (int y = 0; y < kFftHeight; ++y) {
      s->re[static_cast<std::size_t>(y) * kFftWidth + x] = re[y];
      s->im[static_cast<std::size_t>(y) * kFftWidth + x] = im[y];
    }
  }
}

void SplitPair(const Spectrum& x, Spectrum* a, Spectrum* b) {
  for (int ky = 0; ky < kFftHeight; ++ky) {
    // The row of -ky modulo the size: 3 gives 125, while 0 and 64 give themselves.
    const int my = (kFftHeight - ky) % kFftHeight;
    for (int kx = 0; kx < kFftWidth; ++kx) {
      const int mx = (kFftWidth - kx) % kFftWidth;
      const std::size_t k = static_cast<std::size_t>(ky) * kFftWidth + kx;
      const std::size_t m = static_cast<std::size_t>(my) * kFftWidth + mx;
      const Real xr = x.re[k], xi = x.im[k], yr = x.re[m], yi = -x.im[m];  // y = X*(-k)
      // Neither a nor b may be x itself, whose entry k is read again when the loop reaches m.
      a->re[k] = 0.5f * (xr + yr), a->im[k] = 0.5f * (xi + yi);
      // Dividing p + iq by 2i gives (q - ip) / 2, hence the swapped parts and the minus sign.
      b->re[k] = 0.5f * (xi - yi), b->im[k] = -0.5f * (xr - yr);
    }
  }
}

void InverseToFace(Spectrum* in, float* first, float* second) {
  // With the columns done, each row stands alone, so 80 row transforms do instead of 128; the
  // later rows of `in` are left half transformed.
  ColumnFfts(in, true);
  for (int y = 0; y < kFaceHeight; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * kFftWidth;
    RowFft(in->re.data() + row, in->im.data() + row, true);
    for (int x = 0; x < kFaceWidth; ++x) {
      const std::size_t p = static_cast<std::size_t>(y) * kFaceWidth + x;
      first[p] = in->re[row + static_cast<std::size_t>(x)] / static_cast<Real>(kFftSize);
      if (second != nullptr)
        second[p] = in->im[row + static_cast<std::size_t>(x)] / static_cast<Real>(kFftSize);
    }
  }
}

}  // namespace fft
