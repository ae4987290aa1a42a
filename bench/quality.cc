// How close a face looks to the picture it was made from, for mugconvert's
// default and for ImageMagick's dithered remap of the same picture: a
// perceptual error in the manner of S-CIELAB (Zhang and Wandell, 1996).
//
//   mugbench_quality [--fitted-out FILE.ppm] [--face-out FILE.ppm]
//                    [--diffusion-out FILE.ppm] [--samples-per-degree N]...
//                    [--dither MODE] [--start linear|srgb|largest]
//                    [--search-zooms Z,...] [--pre-zooms Z,...] [--weights W,...]
//                    [--rearrange SWEEPS] SOURCE MAGICK_FITTED MAGICK_FACE
//
// SOURCE is the picture itself (PNG, JPEG or BMP); our face is made from it
// as mugconvert makes it with no options (MakeFace with FaceSettings{}),
// and measured against the picture as fitted (FacePicture::fitted); so is
// the face of --dither diffusion, today's error diffusion, for comparison.
// MAGICK_FITTED is ImageMagick's fitted picture (resize and extent, no
// colour mapping), MAGICK_FACE ImageMagick's face (the same with the
// dither and the remap); the second is measured against the first. So each
// tool's colour mapping is judged, not the small differences between the
// two resamplers. Prints one line for each viewing condition (by default
// the face at 1 x, 2 x and 3 x on a 96 dpi screen from 60 cm; each
// --samples-per-degree gives one instead):
//
//   at 39.58 ours 4.123 diffusion 4.456 imagemagick 5.678 ratio 0.726
//
// (mean Delta E*ab; the ratio ours / ImageMagick's), then the time our
// face took to make, the fastest of five:
//
//   ms 12.3
//
// --fitted-out, --face-out and --diffusion-out also write our fitted
// picture, our face and the diffusion's face as binary PPM; --dither makes
// our face with another colour mapping, as mugconvert's option of that
// name does; --start makes it by the search from another start, for
// comparison: the diffusion in linear light (mugconvert's), an error
// diffusion in sRGB values (as ImageMagick's), or the search run first for
// 3 x alone (each from the fitted picture's 8-bit values, not mugconvert's
// own floats); --search-zooms and --weights make it by the search for
// other conditions (zooms on that screen) or with other shares, and
// --pre-zooms by a search for those zooms first (each implying --start
// linear unless another start is given); --rearrange also prints, on a last line, the error at the
// first condition of the diffusion's face's own pixels rearranged against
// the measure (at most SWEEPS sweeps of perceptual::Rearranger):
//
//   rearranged 3.456 ratio 0.609 sweeps 12 swaps 345
//
// The measure is that of bench/perceptual_error.h; the search behind
// --rearrange is bench/rearrange.h.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "intake/face_bitmap.h"
#include "perceptual_error.h"
#include "picture/dither_search.h"
#include "picture/face_picture.h"
#include "picture/linear_light.h"
#include "rearrange.h"

namespace {

using perceptual::kHeight;
using perceptual::kPixels;
using perceptual::kWidth;
using Rgb = std::vector<uint8_t>;  // 64 x 80 x 3 bytes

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
  messages::Message reason;
  if (!DecodePicture(bytes.data(), bytes.size(), PixelLimit{}, image, &reason)) {
    std::fprintf(stderr, "mugbench_quality: %s: %s\n", path.c_str(),
                 messages::Text(reason).c_str());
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
  std::fprintf(
      stderr,
      "usage: mugbench_quality [--fitted-out FILE.ppm] [--face-out FILE.ppm] "
      "[--diffusion-out FILE.ppm]\n"
      "                        [--samples-per-degree N]... "
      "[--dither search|diffusion|ordered|none]\n"
      "                        [--start linear|srgb|largest] [--search-zooms Z,...]\n"
      "                        [--pre-zooms Z,...] [--weights W,...] [--rearrange SWEEPS]\n"
      "                        SOURCE MAGICK_FITTED MAGICK_FACE\n");
  return 2;
}

/// Numbers with commas between ("6,1,1"), each above 0.
bool NumberList(const std::string& text, std::vector<double>* numbers) {
  numbers->clear();
  const char* at = text.c_str();
  while (true) {
    char* end = nullptr;
    const double value = std::strtod(at, &end);
    if (end == at || !(value > 0.0)) return false;
    numbers->push_back(value);
    if (*end == '\0') return true;
    if (*end != ',') return false;
    at = end + 1;
  }
}

Rgb FaceRgb(const uint8_t* indices) {
  Rgb rgb(kPixels * 3);
  for (std::size_t p = 0; p < kPixels; ++p) {
    const uint32_t colour = DefaultColour(indices[p]);
    rgb[p * 3] = static_cast<uint8_t>(colour >> 16);
    rgb[p * 3 + 1] = static_cast<uint8_t>(colour >> 8);
    rgb[p * 3 + 2] = static_cast<uint8_t>(colour);
  }
  return rgb;
}

/// Serpentine Floyd-Steinberg in sRGB values, each channel on its own
/// between 0 and 1 (the bank's colours are the corners of the cube).
void DiffuseInSrgb(const Rgb& fitted, uint8_t* indices) {
  std::vector<float> value(kPixels * 3);
  for (std::size_t i = 0; i < value.size(); ++i) value[i] = fitted[i] / 255.0f;
  for (int y = 0; y < kHeight; ++y) {
    const bool forward = y % 2 == 0;
    for (int step = 0; step < kWidth; ++step) {
      const int x = forward ? step : kWidth - 1 - step, dir = forward ? 1 : -1;
      int bits[3];
      for (int c = 0; c < 3; ++c) {
        float& v = value[(static_cast<std::size_t>(y) * kWidth + x) * 3 + c];
        bits[c] = v >= 0.5f;
        const float error = v - static_cast<float>(bits[c]);
        const auto add = [&](int dx, int dy, float share) {
          const int xx = x + dx * dir, yy = y + dy;
          if (xx < 0 || xx >= kWidth || yy >= kHeight) return;
          value[(static_cast<std::size_t>(yy) * kWidth + xx) * 3 + c] += error * share;
        };
        add(1, 0, 7.0f / 16), add(-1, 1, 3.0f / 16), add(0, 1, 5.0f / 16), add(1, 1, 1.0f / 16);
      }
      indices[static_cast<std::size_t>(y) * kWidth + x] =
          static_cast<uint8_t>(bits[2] | bits[0] << 1 | bits[1] << 2);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string fitted_out, face_out, diffusion_out, start;
  std::vector<double> views;
  FaceSettings settings;
  settings.fitted = true;
  SearchSettings search;
  std::vector<double> pre;
  int rearrange_sweeps = 0;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool valued = i + 1 < args.size();
    if ((args[i] == "--fitted-out" || args[i] == "--face-out" || args[i] == "--diffusion-out") &&
        valued) {
      (args[i] == "--fitted-out" ? fitted_out
       : args[i] == "--face-out" ? face_out
                                 : diffusion_out) = args[i + 1];
      ++i;
    } else if (args[i] == "--samples-per-degree" && valued) {
      char* end = nullptr;
      const double view = std::strtod(args[i + 1].c_str(), &end);
      if (end == args[i + 1].c_str() || *end != '\0' || !(view > 0.0)) return Usage();
      views.push_back(view);
      ++i;
    } else if (args[i] == "--rearrange" && valued) {
      char* end = nullptr;
      const long sweeps = std::strtol(args[i + 1].c_str(), &end, 10);
      if (end == args[i + 1].c_str() || *end != '\0' || sweeps < 1 || sweeps > 1000) return Usage();
      rearrange_sweeps = static_cast<int>(sweeps);
      ++i;
    } else if ((args[i] == "--search-zooms" || args[i] == "--pre-zooms" ||
                args[i] == "--weights") &&
               valued) {
      std::vector<double> numbers;
      if (!NumberList(args[i + 1], &numbers)) return Usage();
      if (args[i] == "--weights") {
        search.weights = numbers;
      } else {
        std::vector<double>& views = args[i] == "--pre-zooms" ? pre : search.samples_per_degree;
        views.clear();
        for (const double zoom : numbers) views.push_back(ScreenSamplesPerDegree(zoom));
      }
      if (start.empty()) start = "linear";
      ++i;
    } else if (args[i] == "--start" && valued &&
               (args[i + 1] == "linear" || args[i + 1] == "srgb" || args[i + 1] == "largest")) {
      start = args[i + 1];
      ++i;
    } else if (args[i] == "--dither" && valued) {
      const std::string& mode = args[i + 1];
      if (mode == "search") {
        settings.dither = DitherMode::kSearch;
      } else if (mode == "diffusion") {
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
  if (views.empty()) {
    for (double zoom : {1.0, 2.0, 3.0}) views.push_back(ScreenSamplesPerDegree(zoom));
  }

  RgbaImage source;
  Rgb magick_fitted, magick_face;
  if (!Decode(files[0], &source) || !FaceSized(files[1], &magick_fitted) ||
      !FaceSized(files[2], &magick_face)) {
    return 1;
  }
  FacePicture ours, diffused;
  FaceSettings diffusion = settings;
  diffusion.dither = DitherMode::kDiffusion;
  messages::Message reason;
  double fastest_ms = 1e9;
  for (int run = 0; run < 5; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool made = MakeFace(source, settings, &ours, &reason);
    const auto t1 = std::chrono::steady_clock::now();
    if (!made) {
      std::fprintf(stderr, "mugbench_quality: %s: %s\n", files[0].c_str(),
                   messages::Text(reason).c_str());
      return 1;
    }
    fastest_ms = std::min(fastest_ms, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  if (!MakeFace(source, diffusion, &diffused, &reason)) return 1;
  const Rgb our_fitted(ours.fitted.begin(), ours.fitted.end());
  if (!start.empty()) {
    // The search from another start, on the fitted picture's 8-bit values.
    std::vector<float> linear(kPixels * 3);
    for (std::size_t i = 0; i < linear.size(); ++i) linear[i] = SrgbToLinear(our_fitted[i]);
    if (start == "srgb") {
      DiffuseInSrgb(our_fitted, ours.indices.data());
    } else {
      ours.indices = diffused.indices;
    }
    if (start == "largest") pre = {ScreenSamplesPerDegree(3)};
    if (!pre.empty()) {
      SearchSettings first;
      first.samples_per_degree = pre;
      SearchBankColours(linear.data(), first, ours.indices.data());
    }
    SearchBankColours(linear.data(), search, ours.indices.data());
  }
  const Rgb our_face = FaceRgb(ours.indices.data());
  const Rgb diffusion_face = FaceRgb(diffused.indices.data());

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
  if (!diffusion_out.empty() && !WritePpm(diffusion_out, diffusion_face)) return 1;

  for (double view : views) {
    const double our_error = perceptual::PerceptualError(our_fitted.data(), our_face.data(), view);
    const double diffusion_error =
        perceptual::PerceptualError(our_fitted.data(), diffusion_face.data(), view);
    const double magick_error =
        perceptual::PerceptualError(magick_fitted.data(), magick_face.data(), view);
    std::printf("at %.2f ours %.3f diffusion %.3f imagemagick %.3f ratio %.3f\n", view, our_error,
                diffusion_error, magick_error, our_error / magick_error);
  }
  std::printf("ms %.1f\n", fastest_ms);
  if (rearrange_sweeps > 0) {
    const double view = views.front();
    const double magick_error =
        perceptual::PerceptualError(magick_fitted.data(), magick_face.data(), view);
    Rgb rearranged = diffusion_face;
    const perceptual::Rearranged r =
        perceptual::Rearranger(our_fitted, view).Run(&rearranged, rearrange_sweeps);
    std::printf("rearranged %.3f ratio %.3f sweeps %d swaps %ld\n", r.error, r.error / magick_error,
                r.sweeps, r.swaps);
  }
  return 0;
}
