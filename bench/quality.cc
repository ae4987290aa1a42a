// How close a face looks to the picture it was made from, for mugconvert's
// default and for ImageMagick's dithered remap of the same picture: a
// perceptual error in the manner of S-CIELAB (Zhang and Wandell, 1996).
//
//   mugbench_quality [--fitted-out FILE.ppm] [--face-out FILE.ppm]
//                    [--samples-per-degree N] [--dither MODE]
//                    [--rearrange SWEEPS] SOURCE MAGICK_FITTED MAGICK_FACE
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
// measure (at most SWEEPS sweeps of perceptual::Rearranger):
//
//   rearranged 3.456 ratio 0.609 sweeps 12 swaps 345
//
//
// The measure, and its viewing condition, are those of
// bench/perceptual_error.h; the search behind --rearrange is
// bench/rearrange.h.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "intake/face_bitmap.h"
#include "perceptual_error.h"
#include "picture/face_picture.h"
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
               "                        [--rearrange SWEEPS] SOURCE MAGICK_FITTED MAGICK_FACE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string fitted_out, face_out;
  double view = perceptual::ViewingSamplesPerDegree();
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

  const double our_error = perceptual::PerceptualError(our_fitted.data(), our_face.data(), view);
  const double magick_error =
      perceptual::PerceptualError(magick_fitted.data(), magick_face.data(), view);
  std::printf("ours %.3f imagemagick %.3f ratio %.3f\n", our_error, magick_error,
              our_error / magick_error);
  if (rearrange_sweeps > 0) {
    Rgb rearranged = our_face;
    const perceptual::Rearranged r =
        perceptual::Rearranger(our_fitted, view).Run(&rearranged, rearrange_sweeps);
    std::printf("rearranged %.3f ratio %.3f sweeps %d swaps %ld\n", r.error, r.error / magick_error,
                r.sweeps, r.swaps);
  }
  return 0;
}
