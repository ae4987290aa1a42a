// How much a face still looks like the person: dlib's face-recognition
// network (a ResNet trained on some 3 million faces, its model CC0) gives
// each face picture 128 numbers, and the distance between the original's
// and a face's is how far the face is from the person (lower is more
// alike; dlib takes 0.6 as "another person"). Only the benchmarks use it;
// the conversion never does.
//
//   mugbench_likeness fitted PICTURE OUT.ppm [--NAME VALUE]...
//   mugbench_likeness measure PICTURE ZOOM FACE...
//   mugbench_likeness error FITTED FACE...
//
// fitted: the region of PICTURE that mugconvert --crop face (and the
// settings given, as mugconvert's options) cuts and reads through its
// turn, fitted to 64 x 80 in linear light and written as 8-bit sRGB: the
// picture itself at the face's size, and what another tool's dithering is
// given.
//
// measure: the same region read through its turn at 256 x 320 (four
// times the face) is the original. Each FACE (a picture of 64 x 80, any
// format mugconvert reads) is seen as on a desk: scaled up four times and
// blurred, in linear light, by a Gaussian of one face pixel at ZOOM 1 (half
// a pixel at ZOOM 2: the face seen twice as large). Both are cut to dlib's
// 150 x 150 face chip by the landmarks that dlib's own detector and 5-point
// model find on the original, the same chip for every face. The first line
// gives the original's distance from itself (0: the network gives the same
// numbers each time), then each line a face's:
//
//   original 0.0000
//   FACE 0.5273
//
// error: the other judge, the perceptual error of docs/quality.md
// (bench/perceptual_error.h) of each FACE against FITTED (both pictures of
// 64 x 80), the face at its own size, at 2 x and at 3 x:
//
//   FACE 12.34 56.78 90.12
//
// MUG_LIKENESS_MODELS names the folder of dlib's models (the build's
// build/dlib/models by default).
#include <dlib/dnn.h>
#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "perceptual_error.h"
#include "picture/dither_search.h"
#include "picture/face_picture.h"
#include "picture/face_settings.h"
#include "picture/linear_light.h"
#include "picture/picture_file.h"
#include "picture/turned_read.h"

namespace {

// dlib's face-recognition network, as its model was trained.
template <template <int, template <typename> class, int, typename> class Block, int N,
          template <typename> class BN, typename Subnet>
using Residual = dlib::add_prev1<Block<N, BN, 1, dlib::tag1<Subnet>>>;
template <template <int, template <typename> class, int, typename> class Block, int N,
          template <typename> class BN, typename Subnet>
using ResidualDown = dlib::add_prev2<
    dlib::avg_pool<2, 2, 2, 2, dlib::skip1<dlib::tag2<Block<N, BN, 2, dlib::tag1<Subnet>>>>>>;
template <int N, template <typename> class BN, int kStride, typename Subnet>
using ConvBlock =
    BN<dlib::con<N, 3, 3, 1, 1, dlib::relu<BN<dlib::con<N, 3, 3, kStride, kStride, Subnet>>>>>;
template <int N, typename Subnet>
using Ares = dlib::relu<Residual<ConvBlock, N, dlib::affine, Subnet>>;
template <int N, typename Subnet>
using AresDown = dlib::relu<ResidualDown<ConvBlock, N, dlib::affine, Subnet>>;
template <typename Subnet>
using Level0 = AresDown<256, Subnet>;
template <typename Subnet>
using Level1 = Ares<256, Ares<256, AresDown<256, Subnet>>>;
template <typename Subnet>
using Level2 = Ares<128, Ares<128, AresDown<128, Subnet>>>;
template <typename Subnet>
using Level3 = Ares<64, Ares<64, Ares<64, AresDown<64, Subnet>>>>;
template <typename Subnet>
using Level4 = Ares<32, Ares<32, Ares<32, Subnet>>>;
using Network = dlib::loss_metric<dlib::fc_no_bias<
    128, dlib::avg_pool_everything<Level0<Level1<Level2<Level3<Level4<dlib::max_pool<
             3, 3, 2, 2,
             dlib::relu<dlib::affine<
                 dlib::con<32, 7, 7, 2, 2, dlib::input_rgb_image_sized<150>>>>>>>>>>>>>;

constexpr long kSeenWidth = 4 * kFaceWidth, kSeenHeight = 4 * kFaceHeight;

std::string ModelFolder() {
  const char* folder = std::getenv("MUG_LIKENESS_MODELS");
  return folder != nullptr ? folder : MUG_DLIB_MODELS;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return static_cast<bool>(in) || in.eof();
}

/// The region --crop face gives the picture (the whole picture, unturned,
/// where no face is found).
bool FaceRegion(PictureFile* file, TurnedRegion* region, messages::Message* reason) {
  int64_t width = 0, height = 0;
  std::optional<TurnedRegion> found;
  if (!file->UprightSize(&width, &height, reason) || !file->FindFaceRegion(&found, reason)) {
    return false;
  }
  *region = found.value_or(TurnedRegion{{0, 0, width, height}, 0});
  return true;
}

dlib::matrix<dlib::rgb_pixel> ToDlib(const platform::RgbaImage& image) {
  dlib::matrix<dlib::rgb_pixel> out(image.height, image.width);
  for (long y = 0; y < image.height; ++y) {
    for (long x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.rgba[static_cast<std::size_t>(y * image.width + x) * 4];
      // Transparent pixels over white, as the face finder sees them.
      const auto over = [&](int c) {
        return static_cast<unsigned char>((p[c] * p[3] + 255 * (255 - p[3]) + 127) / 255);
      };
      out(y, x) = dlib::rgb_pixel(over(0), over(1), over(2));
    }
  }
  return out;
}

/// A face of 64 x 80 seen at 256 x 320, blurred by a Gaussian of sigma
/// pixels of that size, in linear light.
dlib::matrix<dlib::rgb_pixel> Seen(const platform::RgbaImage& face, double sigma) {
  std::vector<float> plane(static_cast<std::size_t>(kSeenWidth * kSeenHeight) * 3);
  for (long y = 0; y < kSeenHeight; ++y) {
    for (long x = 0; x < kSeenWidth; ++x) {
      const uint8_t* p = &face.rgba[static_cast<std::size_t>((y / 4) * face.width + x / 4) * 4];
      for (int c = 0; c < 3; ++c) {
        plane[static_cast<std::size_t>(y * kSeenWidth + x) * 3 + c] = SrgbToLinear(p[c]);
      }
    }
  }
  const int reach = static_cast<int>(std::ceil(sigma * 3));
  std::vector<float> kernel(static_cast<std::size_t>(2 * reach + 1));
  float sum = 0;
  for (int i = -reach; i <= reach; ++i) {
    sum += kernel[static_cast<std::size_t>(i + reach)] =
        static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)));
  }
  for (float& k : kernel) k /= sum;
  // Across, then down; the edges repeat their pixels.
  std::vector<float> across(plane.size());
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<float>& from = pass == 0 ? plane : across;
    std::vector<float>& to = pass == 0 ? across : plane;
    std::vector<float> result(from.size());
    for (long y = 0; y < kSeenHeight; ++y) {
      for (long x = 0; x < kSeenWidth; ++x) {
        for (int c = 0; c < 3; ++c) {
          float value = 0;
          for (int i = -reach; i <= reach; ++i) {
            const long sx = pass == 0 ? std::clamp<long>(x + i, 0, kSeenWidth - 1) : x;
            const long sy = pass == 1 ? std::clamp<long>(y + i, 0, kSeenHeight - 1) : y;
            value += kernel[static_cast<std::size_t>(i + reach)] *
                     from[static_cast<std::size_t>(sy * kSeenWidth + sx) * 3 + c];
          }
          result[static_cast<std::size_t>(y * kSeenWidth + x) * 3 + c] = value;
        }
      }
    }
    to = std::move(result);
  }
  dlib::matrix<dlib::rgb_pixel> out(kSeenHeight, kSeenWidth);
  for (long y = 0; y < kSeenHeight; ++y) {
    for (long x = 0; x < kSeenWidth; ++x) {
      const float* v = &plane[static_cast<std::size_t>(y * kSeenWidth + x) * 3];
      out(y, x) = dlib::rgb_pixel(LinearToSrgb(v[0]), LinearToSrgb(v[1]), LinearToSrgb(v[2]));
    }
  }
  return out;
}

int Fitted(int argc, char** argv) {
  std::vector<uint8_t> bytes;
  if (argc < 4 || !ReadFile(argv[2], &bytes)) return 2;
  FaceSettings settings;
  settings.find_face = true;
  settings.fitted = true;
  for (int i = 4; i + 1 < argc; i += 2) {
    const std::string name = std::string(argv[i]).substr(2);
    const FaceSetting* setting = FindFaceSetting(name);
    messages::Message error;
    if (setting == nullptr || !setting->parse(argv[i + 1], &settings, &error)) {
      std::fprintf(stderr, "mugbench_likeness: --%s: %s\n", name.c_str(),
                   messages::Text(error).c_str());
      return 2;
    }
  }
  FacePicture face;
  messages::Message reason;
  if (!PictureFile(std::move(bytes), PictureFile::Decodes::kStream)
           .Face(settings, &face, &reason)) {
    std::fprintf(stderr, "mugbench_likeness: %s: %s\n", argv[2], messages::Text(reason).c_str());
    return 1;
  }
  std::ofstream out(argv[3], std::ios::binary);
  out << "P6\n" << kFaceWidth << " " << kFaceHeight << "\n255\n";
  out.write(reinterpret_cast<const char*>(face.fitted.data()),
            static_cast<std::streamsize>(face.fitted.size()));
  return out ? 0 : 1;
}

/// A picture of 64 x 80 (any format mugconvert reads); false, said on
/// standard error, for any other.
bool ReadFace(const char* path, platform::RgbaImage* face) {
  std::vector<uint8_t> bytes;
  messages::Message reason;
  if (!ReadFile(path, &bytes) ||
      !DecodePicture(bytes.data(), bytes.size(), platform::PixelLimit{}, face, &reason) ||
      face->width != kFaceWidth || face->height != kFaceHeight) {
    std::fprintf(stderr, "mugbench_likeness: %s: no face of 64 x 80\n", path);
    return false;
  }
  return true;
}

/// A face's pixels as 3 bytes each, as the perceptual error takes them.
std::vector<uint8_t> Rgb(const platform::RgbaImage& face) {
  std::vector<uint8_t> rgb(kFacePixels * 3);
  for (std::size_t p = 0; p < kFacePixels; ++p) std::copy_n(&face.rgba[p * 4], 3, &rgb[p * 3]);
  return rgb;
}

int Measure(int argc, char** argv) {
  std::vector<uint8_t> bytes;
  if (argc < 5 || !ReadFile(argv[2], &bytes)) return 2;
  const double zoom = std::atof(argv[3]);
  if (!(zoom > 0)) return 2;
  PictureFile file(std::move(bytes), PictureFile::Decodes::kKept);
  messages::Message reason;
  TurnedRegion region;
  int64_t width = 0, height = 0;
  platform::RgbaImage upright, original;
  if (!FaceRegion(&file, &region, &reason) || !file.UprightSize(&width, &height, &reason) ||
      !file.Upright(std::max(width, height), &upright, &reason) ||
      !ReadThroughTurn(upright, width, height, region, &original, &reason)) {
    std::fprintf(stderr, "mugbench_likeness: %s: %s\n", argv[2], messages::Text(reason).c_str());
    return 1;
  }
  dlib::matrix<dlib::rgb_pixel> reference_at_size = ToDlib(original),
                                reference(kSeenHeight, kSeenWidth);
  dlib::resize_image(reference_at_size, reference);

  dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
  dlib::shape_predictor landmarks;
  Network network;
  dlib::deserialize(ModelFolder() + "/shape_predictor_5_face_landmarks.dat") >> landmarks;
  dlib::deserialize(ModelFolder() + "/dlib_face_recognition_resnet_model_v1.dat") >> network;
  dlib::matrix<dlib::rgb_pixel> doubled;
  dlib::pyramid_up(reference, doubled, dlib::pyramid_down<2>());
  std::vector<dlib::rectangle> faces = detector(doubled);
  if (faces.empty()) {
    std::fprintf(stderr, "mugbench_likeness: %s: dlib finds no face in the region\n", argv[2]);
    return 1;
  }
  const dlib::rectangle largest = *std::max_element(
      faces.begin(), faces.end(), [](const auto& a, const auto& b) { return a.area() < b.area(); });
  const dlib::full_object_detection shape = landmarks(doubled, largest);
  // The chip's place in the picture at 256 x 320.
  dlib::chip_details chip = dlib::get_face_chip_details(shape, 150, 0.25);
  chip.rect = dlib::drectangle(chip.rect.left() / 2, chip.rect.top() / 2, chip.rect.right() / 2,
                               chip.rect.bottom() / 2);
  const auto descriptor = [&](const dlib::matrix<dlib::rgb_pixel>& picture) {
    dlib::matrix<dlib::rgb_pixel> cut;
    dlib::extract_image_chip(picture, chip, cut);
    return dlib::matrix<float, 0, 1>(network(cut));
  };
  const dlib::matrix<float, 0, 1> person = descriptor(reference);
  std::printf("original %.4f\n", dlib::length(person - descriptor(reference)));
  for (int i = 4; i < argc; ++i) {
    platform::RgbaImage face;
    if (!ReadFace(argv[i], &face)) return 1;
    const double distance = dlib::length(person - descriptor(Seen(face, 4.0 / zoom)));
    std::printf("%s %.4f\n", argv[i], distance);
  }
  return 0;
}

int Error(int argc, char** argv) {
  platform::RgbaImage fitted_image, face_image;
  if (argc < 4 || !ReadFace(argv[2], &fitted_image)) return 2;
  const std::vector<uint8_t> fitted = Rgb(fitted_image);
  for (int i = 3; i < argc; ++i) {
    if (!ReadFace(argv[i], &face_image)) return 1;
    const std::vector<uint8_t> face = Rgb(face_image);
    std::printf("%s", argv[i]);
    for (const double zoom : {1.0, 2.0, 3.0}) {
      std::printf(" %.3f", perceptual::PerceptualError(fitted.data(), face.data(),
                                                       ScreenSamplesPerDegree(zoom)));
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "fitted") return Fitted(argc, argv);
  if (verb == "measure") return Measure(argc, argv);
  if (verb == "error") return Error(argc, argv);
  std::fprintf(stderr,
               "usage: mugbench_likeness fitted PICTURE OUT.ppm [--NAME VALUE]...\n"
               "       mugbench_likeness measure PICTURE ZOOM FACE...\n"
               "       mugbench_likeness error FITTED FACE...\n");
  return 2;
}
