// How close a face looks to the picture it was made from, for mugconvert's
// default and for ImageMagick's dithered remap of the same picture: a
// perceptual error in the manner of S-CIELAB (Zhang and Wandell, 1996).
//
//   mugbench_quality [--fitted-out FILE.ppm] [--face-out FILE.ppm]
//                    [--samples-per-degree N] [--dither MODE]
//                    [--rearrange SWEEPS] SOURCE MAGICK_FITTED MAGICK_FACE
//   mugbench_quality --self-test
//
// SOURCE is the picture itself (PNG, JPEG or BMP); our face is made from it
// as mugconvert makes it with no options (MakeFace with FaceSettings{}),
// and measured against the picture as fitted (FacePicture::fitted).
// MAGICK_FITTED is ImageMagick's fitted picture (resize and extent, no
// colour mapping), MAGICK_FACE ImageMagick's face (the same with the
// dither and the remap); the second is measured against the first. So each
// tool's colour mapping is judged, not the small differences between the
// two resamplers. Prints one line:
//
//   ours 4.123 imagemagick 5.678 ratio 0.726
//
// (mean Delta E*ab; the ratio ours / ImageMagick's). --fitted-out and
// --face-out also write our fitted picture and our face as binary PPM;
// --samples-per-degree measures for another viewing condition than the
// one below (e.g. 33.0: the face at its own size on that screen); --dither
// makes our face with another colour mapping (diffusion, ordered, none),
// as mugconvert's option of that name does; --rearrange also prints, on a
// second line, the error of our face's own pixels rearranged against the
// measure (at most SWEEPS sweeps of Rearranger below):
//
//   rearranged 3.456 ratio 0.609 sweeps 12 swaps 345
//
// The measure: both pictures from sRGB to linear RGB, to CIE XYZ (D65),
// to the opponent space (O1, O2, O3) of Zhang and Wandell; each channel
// convolved with its kernel, a weighted sum of Gaussians exp(-r^2 / s^2)
// (each normalised to sum 1, the sum divided by the sum of its weights so
// that a flat field stays as it is); back to XYZ, to CIELAB (D65 white),
// and the mean over the pixels of Delta E*ab (1976). Edges are extended by
// clamping: a pixel outside the picture is the nearest one inside.
//
// The viewing condition: the face shown 4 x larger (each face pixel 4 x 4
// screen pixels, as mugconvert's --preview shows it) on a 96 dpi screen
// seen from 50 cm: 8.25 face pixels a degree of visual angle. Each face
// pixel is one sample.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "intake/face_bitmap.h"
#include "picture/face_picture.h"

namespace {

constexpr int kWidth = kFaceWidth;
constexpr int kHeight = kFaceHeight;
constexpr std::size_t kPixels = kFacePixels;

/// Face pixels a degree of visual angle: a face pixel is kZoom screen
/// pixels of 25.4 / kDpi mm; a degree at kDistanceMm is 2 d tan(0.5 deg).
constexpr double kZoom = 4.0;
constexpr double kDpi = 96.0;
constexpr double kDistanceMm = 500.0;
double ViewingSamplesPerDegree() {
  const double pixel_mm = kZoom * 25.4 / kDpi;
  const double degree_mm = 2.0 * kDistanceMm * std::tan(0.5 * std::numbers::pi / 180.0);
  return degree_mm / pixel_mm;
}

using Matrix = std::array<std::array<double, 3>, 3>;
using Colour = std::array<double, 3>;

Colour Apply(const Matrix& m, const Colour& c) {
  Colour out{};
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * c[0] + m[i][1] * c[1] + m[i][2] * c[2];
  return out;
}

Matrix Inverse(const Matrix& m) {
  const double a = m[0][0], b = m[0][1], c = m[0][2];
  const double d = m[1][0], e = m[1][1], f = m[1][2];
  const double g = m[2][0], h = m[2][1], i = m[2][2];
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  return {{{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
           {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
           {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}}};
}

// Linear sRGB to CIE XYZ, D65 (IEC 61966-2-1).
constexpr Matrix kRgbToXyz = {{{0.4124, 0.3576, 0.1805},  //
                               {0.2126, 0.7152, 0.0722},
                               {0.0193, 0.1192, 0.9505}}};
// XYZ to Zhang and Wandell's opponent channels: luminance, red-green,
// blue-yellow.
constexpr Matrix kXyzToOpponent = {{{0.279, 0.72, -0.107},  //
                                    {-0.449, 0.29, -0.077},
                                    {0.086, -0.59, 0.501}}};

struct Gaussian {
  double weight;
  double spread;  // degrees of visual angle
};
const std::array<std::vector<Gaussian>, 3> kKernels = {{
    {{0.921, 0.0283}, {0.105, 0.133}, {-0.108, 4.336}},
    {{0.531, 0.0392}, {0.330, 0.494}},
    {{0.488, 0.0536}, {0.371, 0.386}},
}};

double SrgbToLinear(uint8_t value) {
  const double v = value / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

/// One channel of a 64 x 80 picture, top row first.
using Plane = std::vector<double>;
using Planes = std::array<Plane, 3>;

/// The opponent channels of one sRGB pixel (3 bytes).
Colour OpponentOf(const uint8_t* rgb) {
  const Colour linear = {SrgbToLinear(rgb[0]), SrgbToLinear(rgb[1]), SrgbToLinear(rgb[2])};
  return Apply(kXyzToOpponent, Apply(kRgbToXyz, linear));
}

Planes ToOpponent(const uint8_t* rgb) {
  Planes planes;
  for (Plane& plane : planes) plane.resize(kPixels);
  for (std::size_t p = 0; p < kPixels; ++p) {
    const Colour o = OpponentOf(rgb + p * 3);
    for (int c = 0; c < 3; ++c) planes[c][p] = o[c];
  }
  return planes;
}

/// A sampled 1-D Gaussian exp(-x^2 / s^2), s in samples, out to 3 s (at
/// least one sample each side), normalised to sum 1.
std::vector<double> GaussianTaps(double spread) {
  const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * spread)));
  std::vector<double> taps(static_cast<std::size_t>(2 * radius + 1));
  double sum = 0.0;
  for (int i = -radius; i <= radius; ++i) {
    const double t = std::exp(-(static_cast<double>(i) * i) / (spread * spread));
    taps[static_cast<std::size_t>(i + radius)] = t;
    sum += t;
  }
  for (double& t : taps) t /= sum;
  return taps;
}

/// A plane convolved with a separable 2-D Gaussian (rows, then columns),
/// edges clamped.
Plane Blur(const Plane& in, const std::vector<double>& taps) {
  const int radius = static_cast<int>(taps.size() / 2);
  Plane rows(kPixels), out(kPixels);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      double sum = 0.0;
      for (int k = -radius; k <= radius; ++k) {
        const int xx = std::clamp(x + k, 0, kWidth - 1);
        sum += taps[static_cast<std::size_t>(k + radius)] *
               in[static_cast<std::size_t>(y * kWidth + xx)];
      }
      rows[static_cast<std::size_t>(y * kWidth + x)] = sum;
    }
  }
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      double sum = 0.0;
      for (int k = -radius; k <= radius; ++k) {
        const int yy = std::clamp(y + k, 0, kHeight - 1);
        sum += taps[static_cast<std::size_t>(k + radius)] *
               rows[static_cast<std::size_t>(yy * kWidth + x)];
      }
      out[static_cast<std::size_t>(y * kWidth + x)] = sum;
    }
  }
  return out;
}

/// One opponent channel through its kernel: the weighted sum of its
/// Gaussians, divided by the sum of the weights.
Plane Filter(const Plane& in, const std::vector<Gaussian>& kernel, double samples_per_degree) {
  Plane out(kPixels, 0.0);
  double weights = 0.0;
  for (const Gaussian& g : kernel) {
    const Plane blurred = Blur(in, GaussianTaps(g.spread * samples_per_degree));
    for (std::size_t p = 0; p < kPixels; ++p) out[p] += g.weight * blurred[p];
    weights += g.weight;
  }
  for (double& v : out) v /= weights;
  return out;
}

double LabF(double t) {
  constexpr double kDelta = 6.0 / 29.0;
  return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3.0 * kDelta * kDelta) + 4.0 / 29.0;
}

/// CIELAB of an XYZ colour, against the XYZ of sRGB's white (D65).
Colour Lab(const Colour& xyz) {
  static const Colour white = Apply(kRgbToXyz, {1.0, 1.0, 1.0});
  const double fx = LabF(xyz[0] / white[0]);
  const double fy = LabF(xyz[1] / white[1]);
  const double fz = LabF(xyz[2] / white[2]);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double DeltaE(const Colour& a, const Colour& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

/// The opponent channels of a 64 x 80 sRGB picture after the eye's filters.
Planes FilteredOpponent(const uint8_t* rgb, double samples_per_degree) {
  const Planes opponent = ToOpponent(rgb);
  Planes filtered;
  for (int c = 0; c < 3; ++c) filtered[c] = Filter(opponent[c], kKernels[c], samples_per_degree);
  return filtered;
}

/// CIELAB of one pixel of filtered opponent channels.
Colour LabOfOpponent(const Colour& opponent) {
  static const Matrix opponent_to_xyz = Inverse(kXyzToOpponent);
  return Lab(Apply(opponent_to_xyz, opponent));
}

/// CIELAB of each pixel of a 64 x 80 sRGB picture after the eye's filters.
std::vector<Colour> FilteredLab(const uint8_t* rgb, double samples_per_degree) {
  const Planes filtered = FilteredOpponent(rgb, samples_per_degree);
  std::vector<Colour> lab(kPixels);
  for (std::size_t p = 0; p < kPixels; ++p) {
    lab[p] = LabOfOpponent({filtered[0][p], filtered[1][p], filtered[2][p]});
  }
  return lab;
}

/// The mean Delta E*ab between two 64 x 80 sRGB pictures (3 bytes a pixel)
/// after the eye's filters, at this many samples a degree.
double PerceptualError(const uint8_t* reference, const uint8_t* face, double samples_per_degree) {
  const std::vector<Colour> a = FilteredLab(reference, samples_per_degree);
  const std::vector<Colour> b = FilteredLab(face, samples_per_degree);
  double sum = 0.0;
  for (std::size_t p = 0; p < kPixels; ++p) sum += DeltaE(a[p], b[p]);
  return sum / static_cast<double>(kPixels);
}

using Rgb = std::vector<uint8_t>;  // 64 x 80 x 3 bytes

/// What the same pixels could give placed otherwise: a greedy search that
/// rearranges a face against the measure itself. Each sweep tries, for
/// every pixel, to swap it with each pixel up to 3 away to its right and
/// below, and keeps a swap that lowers the error. A swap keeps the count of
/// every colour, so the face keeps its light. A trial updates the filtered
/// channels only near the two pixels (3 spreads of the widest Gaussian it
/// counts) and leaves out any Gaussian wider than 12 pixels (at 4 x, the
/// luminance kernel's wide negative one, whose share of one pixel is tiny);
/// after each sweep the error is computed whole, and that is what is given.
/// The result is an error that a face with these colours does reach, not
/// the least one: the search stops at a local best.
struct Rearranged {
  double error = 0.0;
  long swaps = 0;
  int sweeps = 0;
};

class Rearranger {
 public:
  Rearranger(const Rgb& reference, double samples_per_degree)
      : samples_per_degree_(samples_per_degree),
        reference_(FilteredLab(reference.data(), samples_per_degree)),
        reference_rgb_(reference) {
    double widest = 0.0;
    for (int c = 0; c < 3; ++c) {
      double weights = 0.0;
      for (const Gaussian& g : kKernels[c]) weights += g.weight;
      for (const Gaussian& g : kKernels[c]) {
        const double spread = g.spread * samples_per_degree;
        if (spread > 12.0) continue;
        const std::vector<double> taps = GaussianTaps(spread);
        gaussians_.push_back(
            {c, g.weight / weights, Response(kWidth, taps), Response(kHeight, taps)});
        widest = std::max(widest, spread);
      }
    }
    reach_ = std::max(1, static_cast<int>(std::ceil(3.0 * widest)));
  }

  Rearranged Run(Rgb* face, int max_sweeps) {
    Rearranged result;
    Reset(*face);
    for (result.sweeps = 0; result.sweeps < max_sweeps;) {
      long swaps = 0;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          for (int dy = 0; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
              if (dy == 0 && dx <= 0) continue;
              const int x2 = x + dx, y2 = y + dy;
              if (x2 < 0 || x2 >= kWidth || y2 >= kHeight) continue;
              if (TrySwap(face, x, y, x2, y2)) ++swaps;
            }
          }
        }
      }
      ++result.sweeps;
      result.swaps += swaps;
      Reset(*face);  // exact again, whatever the trials left out
      if (swaps == 0) break;
    }
    result.error = PerceptualError(reference_rgb_.data(), face->data(), samples_per_degree_);
    return result;
  }

 private:
  struct Separable {
    int channel;
    double weight;  // its share of its kernel
    // [source][sample]: what a unit at source gives each sample, edges clamped
    std::vector<std::vector<double>> across, down;
  };

  static std::vector<std::vector<double>> Response(int n, const std::vector<double>& taps) {
    const int radius = static_cast<int>(taps.size() / 2);
    std::vector<std::vector<double>> out(static_cast<std::size_t>(n),
                                         std::vector<double>(static_cast<std::size_t>(n)));
    for (int at = 0; at < n; ++at) {
      for (int k = -radius; k <= radius; ++k) {
        const int from = std::clamp(at + k, 0, n - 1);
        out[static_cast<std::size_t>(from)][static_cast<std::size_t>(at)] +=
            taps[static_cast<std::size_t>(k + radius)];
      }
    }
    return out;
  }

  void Reset(const Rgb& face) {
    filtered_ = FilteredOpponent(face.data(), samples_per_degree_);
    error_.resize(kPixels);
    for (std::size_t p = 0; p < kPixels; ++p) {
      error_[p] =
          DeltaE(reference_[p], LabOfOpponent({filtered_[0][p], filtered_[1][p], filtered_[2][p]}));
    }
  }

  /// Swaps pixels (x1, y1) and (x2, y2) when that lowers the error.
  bool TrySwap(Rgb* face, int x1, int y1, int x2, int y2) {
    uint8_t* a = face->data() + (static_cast<std::size_t>(y1) * kWidth + x1) * 3;
    uint8_t* b = face->data() + (static_cast<std::size_t>(y2) * kWidth + x2) * 3;
    if (std::equal(a, a + 3, b)) return false;
    const Colour from_a = OpponentOf(a), from_b = OpponentOf(b);
    const int left = std::max(0, std::min(x1, x2) - reach_);
    const int right = std::min(kWidth - 1, std::max(x1, x2) + reach_);
    const int top = std::max(0, y1 - reach_), bottom = std::min(kHeight - 1, y2 + reach_);
    double change = 0.0;
    trial_.clear();
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) {
        Colour f{};
        const std::size_t p = static_cast<std::size_t>(y) * kWidth + x;
        for (int c = 0; c < 3; ++c) f[c] = filtered_[c][p];
        for (const Separable& g : gaussians_) {
          const auto at = [&](int sx, int sy) {
            return g.across[static_cast<std::size_t>(sx)][static_cast<std::size_t>(x)] *
                   g.down[static_cast<std::size_t>(sy)][static_cast<std::size_t>(y)];
          };
          const double moved = from_b[g.channel] - from_a[g.channel];  // at a; the opposite at b
          f[g.channel] += g.weight * moved * (at(x1, y1) - at(x2, y2));
        }
        const double error = DeltaE(reference_[p], LabOfOpponent(f));
        change += error - error_[p];
        trial_.push_back({p, f, error});
      }
    }
    if (!(change < -1e-9)) return false;
    for (const Trial& t : trial_) {
      for (int c = 0; c < 3; ++c) filtered_[c][t.pixel] = t.filtered[c];
      error_[t.pixel] = t.error;
    }
    std::swap_ranges(a, a + 3, b);
    return true;
  }

  struct Trial {
    std::size_t pixel;
    Colour filtered;
    double error;
  };

  double samples_per_degree_;
  std::vector<Colour> reference_;
  Rgb reference_rgb_;
  std::vector<Separable> gaussians_;
  int reach_ = 1;
  Planes filtered_;
  std::vector<double> error_;
  std::vector<Trial> trial_;
};

Rgb Flat(uint8_t r, uint8_t g, uint8_t b) {
  Rgb rgb(kPixels * 3);
  for (std::size_t p = 0; p < kPixels; ++p) {
    rgb[p * 3] = r;
    rgb[p * 3 + 1] = g;
    rgb[p * 3 + 2] = b;
  }
  return rgb;
}

/// The measure's own checks: what it must give on pictures whose answer is
/// known without it. Prints each failure; true when all pass.
bool SelfTest() {
  bool ok = true;
  const auto check = [&ok](bool pass, const std::string& what) {
    if (!pass) {
      std::fprintf(stderr, "mugbench_quality: self-test: %s\n", what.c_str());
      ok = false;
    }
  };
  const double view = ViewingSamplesPerDegree();
  check(std::abs(view - 8.246) < 0.001, "8.246 samples a degree expected, " + std::to_string(view));

  // A picture against itself: no error.
  Rgb varied(kPixels * 3);
  for (std::size_t i = 0; i < varied.size(); ++i)
    varied[i] = static_cast<uint8_t>(i * 37 + i / 191);
  check(PerceptualError(varied.data(), varied.data(), view) == 0.0, "a picture against itself");

  // Flat fields: the filters keep them, so the error is the plain CIELAB
  // difference of the two colours.
  struct FlatCase {
    std::array<uint8_t, 3> a, b;
  };
  const FlatCase flats[] = {
      {{128, 128, 128}, {100, 100, 100}},
      {{255, 0, 0}, {0, 0, 255}},
      {{0, 0, 0}, {255, 255, 255}},
      {{200, 150, 90}, {190, 160, 80}},
  };
  for (const FlatCase& f : flats) {
    const Rgb a = Flat(f.a[0], f.a[1], f.a[2]);
    const Rgb b = Flat(f.b[0], f.b[1], f.b[2]);
    const auto lab = [](const std::array<uint8_t, 3>& c) {
      return Lab(Apply(kRgbToXyz, {SrgbToLinear(c[0]), SrgbToLinear(c[1]), SrgbToLinear(c[2])}));
    };
    const double expected = DeltaE(lab(f.a), lab(f.b));
    const double got = PerceptualError(a.data(), b.data(), view);
    check(std::abs(got - expected) < 1e-9 * std::max(1.0, expected),
          "flat fields: " + std::to_string(got) + " instead of " + std::to_string(expected));
  }
  // White is L* 100 and black 0, exactly.
  const Rgb black = Flat(0, 0, 0), white = Flat(255, 255, 255);
  check(std::abs(PerceptualError(black.data(), white.data(), view) - 100.0) < 1e-9,
        "black against white is not 100");

  // A checkerboard of black and white against the grey of its mean light:
  // the blur brings them closer, the more so the further it is seen from.
  Rgb checker(kPixels * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 3; ++c) checker[(y * kWidth + x) * 3 + c] = (x + y) % 2 ? 255 : 0;
    }
  }
  const Rgb grey = Flat(188, 188, 188);  // linear 0.5
  const double near = PerceptualError(checker.data(), grey.data(), view / 4);
  const double middle = PerceptualError(checker.data(), grey.data(), view);
  const double far = PerceptualError(checker.data(), grey.data(), view * 8);
  check(near > middle && middle > far,
        "a checkerboard is not closer to grey from further away: " + std::to_string(near) + ", " +
            std::to_string(middle) + ", " + std::to_string(far));
  check(far < 5.0, "a checkerboard seen from far is " + std::to_string(far) + " from its grey");

  // Rearranging a face of black and white halves against the same grey:
  // one sweep lowers the error it reports, which is the measure of the
  // face it leaves, and keeps as many white pixels.
  Rgb halves(kPixels * 3);
  for (std::size_t p = 0; p < kPixels; ++p) {
    for (int c = 0; c < 3; ++c) halves[p * 3 + c] = p % kWidth < kWidth / 2 ? 0 : 255;
  }
  const auto whites = [](const Rgb& rgb) {
    std::size_t n = 0;
    for (std::size_t p = 0; p < kPixels; ++p) n += rgb[p * 3] == 255 ? 1 : 0;
    return n;
  };
  const double before = PerceptualError(grey.data(), halves.data(), view);
  Rgb moved = halves;
  const Rearranged r = Rearranger(grey, view).Run(&moved, 1);
  check(r.swaps > 0 && r.error < before,
        "rearranging halves: " + std::to_string(before) + " to " + std::to_string(r.error));
  check(std::abs(r.error - PerceptualError(grey.data(), moved.data(), view)) < 1e-9,
        "rearranging reports another error than its face's");
  check(whites(moved) == whites(halves), "rearranging changed how many pixels are white");
  return ok;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool Decode(const std::string& path, RgbaImage* image) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, &bytes)) {
    std::fprintf(stderr, "mugbench_quality: %s: cannot be read\n", path.c_str());
    return false;
  }
  std::string reason;
  if (!DecodePicture(bytes.data(), bytes.size(), PixelLimit{}, image, &reason)) {
    std::fprintf(stderr, "mugbench_quality: %s: %s\n", path.c_str(), reason.c_str());
    return false;
  }
  return true;
}

/// A decoded picture of 64 x 80 as 3 bytes a pixel (its alpha ignored).
bool FaceSized(const std::string& path, Rgb* rgb) {
  RgbaImage image;
  if (!Decode(path, &image)) return false;
  if (image.width != kWidth || image.height != kHeight) {
    std::fprintf(stderr, "mugbench_quality: %s: %d x %d pixels, not %d x %d\n", path.c_str(),
                 image.width, image.height, kWidth, kHeight);
    return false;
  }
  rgb->resize(kPixels * 3);
  for (std::size_t p = 0; p < kPixels; ++p) {
    for (int c = 0; c < 3; ++c) (*rgb)[p * 3 + c] = image.rgba[p * 4 + c];
  }
  return true;
}

bool WritePpm(const std::string& path, const Rgb& rgb) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << kWidth << ' ' << kHeight << "\n255\n";
  out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  out.close();
  if (!out) std::fprintf(stderr, "mugbench_quality: %s: cannot be written\n", path.c_str());
  return static_cast<bool>(out);
}

int Usage() {
  std::fprintf(stderr,
               "usage: mugbench_quality [--fitted-out FILE.ppm] [--face-out FILE.ppm] "
               "[--samples-per-degree N] [--dither diffusion|ordered|none]\n"
               "                        [--rearrange SWEEPS] SOURCE MAGICK_FITTED MAGICK_FACE\n"
               "       mugbench_quality --self-test\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--self-test") {
    if (!SelfTest()) return 1;
    std::printf("self-test passed\n");
    return 0;
  }
  std::string fitted_out, face_out;
  double view = ViewingSamplesPerDegree();
  FaceSettings settings;
  settings.fitted = true;
  int rearrange_sweeps = 0;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "--fitted-out" || args[i] == "--face-out") && i + 1 < args.size()) {
      (args[i] == "--fitted-out" ? fitted_out : face_out) = args[i + 1];
      ++i;
    } else if (args[i] == "--samples-per-degree" && i + 1 < args.size()) {
      char* end = nullptr;
      view = std::strtod(args[i + 1].c_str(), &end);
      if (end == args[i + 1].c_str() || *end != '\0' || !(view > 0.0)) return Usage();
      ++i;
    } else if (args[i] == "--rearrange" && i + 1 < args.size()) {
      char* end = nullptr;
      const long sweeps = std::strtol(args[i + 1].c_str(), &end, 10);
      if (end == args[i + 1].c_str() || *end != '\0' || sweeps < 1 || sweeps > 1000) return Usage();
      rearrange_sweeps = static_cast<int>(sweeps);
      ++i;
    } else if (args[i] == "--dither" && i + 1 < args.size()) {
      const std::string& mode = args[i + 1];
      if (mode == "diffusion") {
        settings.dither = DitherMode::kDiffusion;
      } else if (mode == "ordered") {
        settings.dither = DitherMode::kOrdered;
      } else if (mode == "none") {
        settings.dither = DitherMode::kNone;
      } else {
        return Usage();
      }
      ++i;
    } else if (!args[i].empty() && args[i][0] == '-') {
      return Usage();
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 3) return Usage();

  RgbaImage source;
  Rgb magick_fitted, magick_face;
  if (!Decode(files[0], &source) || !FaceSized(files[1], &magick_fitted) ||
      !FaceSized(files[2], &magick_face)) {
    return 1;
  }
  FacePicture ours;
  std::string reason;
  if (!MakeFace(source, settings, &ours, &reason)) {
    std::fprintf(stderr, "mugbench_quality: %s: %s\n", files[0].c_str(), reason.c_str());
    return 1;
  }
  const Rgb our_fitted(ours.fitted.begin(), ours.fitted.end());
  Rgb our_face(kPixels * 3);
  for (std::size_t p = 0; p < kPixels; ++p) {
    const uint32_t colour = DefaultColour(ours.indices[p]);
    our_face[p * 3] = static_cast<uint8_t>(colour >> 16);
    our_face[p * 3 + 1] = static_cast<uint8_t>(colour >> 8);
    our_face[p * 3 + 2] = static_cast<uint8_t>(colour);
  }

  // ImageMagick's face should hold only the bank's colours; one that does
  // not would be measured unfairly in its favour.
  std::size_t foreign = 0;
  for (std::size_t p = 0; p < kPixels; ++p) {
    bool bank = true;
    for (int c = 0; c < 3; ++c)
      bank = bank && (magick_face[p * 3 + c] == 0 || magick_face[p * 3 + c] == 255);
    foreign += bank ? 0 : 1;
  }
  if (foreign != 0) {
    std::fprintf(stderr, "mugbench_quality: %s: warning: %zu pixels are not bank colours\n",
                 files[2].c_str(), foreign);
  }

  if (!fitted_out.empty() && !WritePpm(fitted_out, our_fitted)) return 1;
  if (!face_out.empty() && !WritePpm(face_out, our_face)) return 1;

  const double our_error = PerceptualError(our_fitted.data(), our_face.data(), view);
  const double magick_error = PerceptualError(magick_fitted.data(), magick_face.data(), view);
  std::printf("ours %.3f imagemagick %.3f ratio %.3f\n", our_error, magick_error,
              our_error / magick_error);
  if (rearrange_sweeps > 0) {
    Rgb rearranged = our_face;
    const Rearranged r = Rearranger(our_fitted, view).Run(&rearranged, rearrange_sweeps);
    std::printf("rearranged %.3f ratio %.3f sweeps %d swaps %ld\n", r.error, r.error / magick_error,
                r.sweeps, r.swaps);
  }
  return 0;
}
