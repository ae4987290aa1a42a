// Writes dlib's 5-point landmark model in a flat form of its own, for the
// build to embed in the programs: dlib's file stores each of its 1.3
// million numbers in a portable encoding that takes some 30 milliseconds
// to read; the flat form holds them as they lie in memory (little-endian
// IEEE floats and 32-bit integers), read in a few. Built and run on the
// build machine at configure time (faces/CMakeLists.txt).
//
//   flatten_landmarks MODEL.dat OUT
//
// The flat form holds the model's cascades of trees and, for each cascade,
// the pixels it reads as points of the picture (dlib's public constructor
// takes them so, and makes their encoding relative to the mean shape
// again). Each point is chosen so that the encoding made again is the
// file's to the bit; the model made from the flat form is then checked to
// be the file's, byte for byte as dlib writes both, before OUT is written.
#include <dlib/image_processing/shape_predictor.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" const int USER_ERROR__inconsistent_build_configuration__see_dlib_faq_1_ = 0;

namespace {

using Point = dlib::vector<float, 2>;

void Put32(std::string* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

void PutFloat(std::string* out, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  Put32(out, bits);
}

/// A point p with p - anchor == delta exactly (in float), as the trainer's
/// own point was: anchor + delta, or a float within a few steps of it.
bool PointFor(float anchor, float delta, float* p) {
  float candidate = anchor + delta;
  for (int step = 0; step < 8; ++step) {
    for (const float tried :
         {candidate, std::nextafter(candidate, -INFINITY), std::nextafter(candidate, INFINITY)}) {
      if (tried - anchor == delta) {
        *p = tried;
        return true;
      }
    }
    candidate = std::nextafter(candidate, delta > 0 ? INFINITY : -INFINITY);
  }
  return false;
}

std::string Serialized(const dlib::shape_predictor& model) {
  std::ostringstream out;
  dlib::serialize(model, out);
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: flatten_landmarks MODEL.dat OUT\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::stringstream whole;
  whole << file.rdbuf();
  const std::string bytes = whole.str();

  // The model's parts, in the order dlib writes them.
  std::istringstream in(bytes);
  int version = 0;
  dlib::matrix<float, 0, 1> initial_shape;
  std::vector<std::vector<dlib::impl::regression_tree>> forests;
  std::vector<std::vector<unsigned long>> anchors;
  std::vector<std::vector<Point>> deltas;
  dlib::deserialize(version, in);
  dlib::deserialize(initial_shape, in);
  dlib::deserialize(forests, in);
  dlib::deserialize(anchors, in);
  dlib::deserialize(deltas, in);
  if (!in || version != 1 || forests.size() != anchors.size() || forests.size() != deltas.size()) {
    std::fprintf(stderr, "flatten_landmarks: %s is no landmark model of dlib's\n", argv[1]);
    return 1;
  }

  std::vector<std::vector<Point>> pixels(forests.size());
  for (std::size_t c = 0; c < forests.size(); ++c) {
    for (std::size_t i = 0; i < anchors[c].size(); ++i) {
      const Point anchor = dlib::impl::location(initial_shape, anchors[c][i]);
      Point p;
      if (!PointFor(anchor.x(), deltas[c][i].x(), &p.x()) ||
          !PointFor(anchor.y(), deltas[c][i].y(), &p.y())) {
        std::fprintf(stderr, "flatten_landmarks: no point for pixel %zu of cascade %zu\n", i, c);
        return 1;
      }
      pixels[c].push_back(p);
    }
  }
  dlib::shape_predictor original;
  std::istringstream again(bytes);
  dlib::deserialize(original, again);
  if (Serialized(dlib::shape_predictor(initial_shape, forests, pixels)) != Serialized(original)) {
    std::fprintf(stderr, "flatten_landmarks: the model made from its points is not the file's\n");
    return 1;
  }

  std::string out("MUGLMK01", 8);
  Put32(&out, static_cast<uint32_t>(initial_shape.size()));
  for (long i = 0; i < initial_shape.size(); ++i) PutFloat(&out, initial_shape(i));
  Put32(&out, static_cast<uint32_t>(forests.size()));
  for (std::size_t c = 0; c < forests.size(); ++c) {
    Put32(&out, static_cast<uint32_t>(forests[c].size()));
    for (const dlib::impl::regression_tree& tree : forests[c]) {
      Put32(&out, static_cast<uint32_t>(tree.splits.size()));
      for (const dlib::impl::split_feature& split : tree.splits) {
        Put32(&out, static_cast<uint32_t>(split.idx1));
        Put32(&out, static_cast<uint32_t>(split.idx2));
        PutFloat(&out, split.thresh);
      }
      Put32(&out, static_cast<uint32_t>(tree.leaf_values.size()));
      Put32(&out, static_cast<uint32_t>(tree.leaf_values.empty() ? 0 : tree.leaf_values[0].size()));
      for (const dlib::matrix<float, 0, 1>& leaf : tree.leaf_values) {
        for (long i = 0; i < leaf.size(); ++i) PutFloat(&out, leaf(i));
      }
    }
    Put32(&out, static_cast<uint32_t>(pixels[c].size()));
    for (const Point& p : pixels[c]) {
      PutFloat(&out, p.x());
      PutFloat(&out, p.y());
    }
  }
  std::ofstream written(argv[2], std::ios::binary);
  written.write(out.data(), static_cast<std::streamsize>(out.size()));
  written.close();
  if (!written) {
    std::fprintf(stderr, "flatten_landmarks: %s: cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
