#include "faces/face_finder.h"

#include <dlib/image_processing/object_detector.h>
#include <dlib/image_processing/scan_fhog_pyramid.h>
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/image_transforms/interpolation.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <istream>
#include <memory>
#include <streambuf>

#include "faces/embedded_models.h"

// dlib's headers ask the link for the mark of a build whose asserts are off
// (dlib/test_for_odr_violations.h); dlib's own sources of it are not built
// here, so it is given here, for the one configuration every file has
// (dlib/config.h, as faces/CMakeLists.txt configures it). A file built with dlib's asserts on would
// still fail to link, as dlib means it to.
extern "C" const int USER_ERROR__inconsistent_build_configuration__see_dlib_faq_1_ = 0;

namespace {

/// dlib's frontal face detector, as dlib::get_frontal_face_detector makes it.
using Detector = dlib::object_detector<dlib::scan_fhog_pyramid<dlib::pyramid_down<6>>>;

/// Reads a model built into the program, in place.
class ModelBuffer final : public std::streambuf {
 public:
  explicit ModelBuffer(faces::ModelBytes model) {
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(model.bytes));
    setg(begin, begin, begin + model.size);
  }
};

template <typename Model>
Model ReadModel(faces::ModelBytes bytes) {
  ModelBuffer buffer(bytes);
  std::istream in(&buffer);
  Model model;
  dlib::deserialize(model, in);
  return model;
}

/// The detectors, read once in the process, on first use; only ever copied
/// from. One scans a picture at its own size for faces of its window (80
/// pixels) and more; the other scans it at twice its size for the smaller
/// faces alone: its first kSmallFaceLevels levels, from 40 pixels up to
/// the first size of the other.
struct Detectors {
  Detector whole, small_faces;
};
constexpr unsigned long kSmallFaceLevels = 4;

const Detectors& DetectorModels() {
  static const Detectors detectors = [] {
    Detectors made;
    made.whole = ReadModel<Detector>(faces::DetectorModel());
    Detector::image_scanner_type scanner;
    scanner.copy_configuration(made.whole.get_scanner());
    scanner.set_max_pyramid_levels(kSmallFaceLevels);
    std::vector<Detector::feature_vector_type> weights;
    for (unsigned long i = 0; i < made.whole.num_detectors(); ++i) {
      weights.push_back(made.whole.get_w(i));
    }
    made.small_faces = Detector(scanner, made.whole.get_overlap_tester(), weights);
    return made;
  }();
  return detectors;
}

using LandmarkModel = std::shared_ptr<const dlib::shape_predictor>;

/// Reads the landmark model from its flat form (faces/flatten_landmarks.cc:
/// little-endian 32-bit integers and IEEE floats): "MUGLMK01", the mean
/// shape, then each cascade's trees (their splits and leaves) and the
/// points of the picture it reads. nullptr for bytes of any other form.
LandmarkModel ReadFlatLandmarks(faces::ModelBytes model) {
  const uint8_t* at = model.bytes;
  const uint8_t* const end = model.bytes + model.size;
  bool sound = model.size >= 8 && std::memcmp(at, "MUGLMK01", 8) == 0;
  at += 8;
  const auto word = [&]() -> uint32_t {
    if (!sound || end - at < 4) {
      sound = false;
      return 0;
    }
    const uint32_t value = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
    at += 4;
    return value;
  };
  const auto number = [&] { return std::bit_cast<float>(word()); };
  // No count may ask for more than the bytes left could hold.
  const auto count = [&](std::size_t bytes_each) {
    const uint32_t n = word();
    if (static_cast<std::size_t>(end - at) / bytes_each < n) sound = false;
    return sound ? n : 0;
  };

  dlib::matrix<float, 0, 1> initial_shape(count(4));
  for (long i = 0; i < initial_shape.size(); ++i) initial_shape(i) = number();
  std::vector<std::vector<dlib::impl::regression_tree>> forests(count(4));
  std::vector<std::vector<dlib::vector<float, 2>>> pixels(forests.size());
  for (std::size_t c = 0; c < forests.size(); ++c) {
    forests[c].resize(count(8));
    for (dlib::impl::regression_tree& tree : forests[c]) {
      tree.splits.resize(count(12));
      for (dlib::impl::split_feature& split : tree.splits) {
        split.idx1 = word();
        split.idx2 = word();
        split.thresh = number();
      }
      tree.leaf_values.resize(count(4));
      const uint32_t size = count(4);
      for (dlib::matrix<float, 0, 1>& leaf : tree.leaf_values) {
        leaf.set_size(size);
        for (long i = 0; i < leaf.size(); ++i) leaf(i) = number();
      }
    }
    pixels[c].resize(count(8));
    for (dlib::vector<float, 2>& point : pixels[c]) {
      point.x() = number();
      point.y() = number();
    }
  }
  if (!sound || at != end) return nullptr;
  return std::make_shared<const dlib::shape_predictor>(initial_shape, forests, pixels);
}

/// The landmark model, read once in the process when a face is first
/// found; finding the landmarks changes nothing of it, so threads share it.
/// nullptr where it cannot be read.
const LandmarkModel& Landmarks() {
  static const LandmarkModel model = []() -> LandmarkModel {
    try {
      return ReadFlatLandmarks(faces::LandmarkModel());
    } catch (...) {
      return nullptr;
    }
  }();
  return model;
}

/// How many of the faces found FindFace tries, in the order it prefers
/// them, for eyes where a face's eyes are.
constexpr std::size_t kFacesTried = 4;

/// Whether the eyes the landmark model gives lie where a face's do in the
/// detector's box: both in it across, in its upper two thirds, from a fifth
/// to seven tenths of its width apart (faces of every kind in the tests'
/// photos and in painted portraits: a third to a half). Elsewhere the box
/// lies on something else, a hand or a weapon, and the landmarks on
/// nothing.
bool EyesOfTheBox(const FoundFace& face) {
  const FaceBox& box = face.box;
  const double distance =
      std::hypot(face.right_eye.x - face.left_eye.x, face.right_eye.y - face.left_eye.y);
  const auto inside = [&](const FacePoint& eye) {
    return eye.x >= box.x && eye.x <= box.x + box.width && eye.y >= box.y &&
           eye.y <= box.y + box.height * 2 / 3;
  };
  return inside(face.left_eye) && inside(face.right_eye) && distance >= box.width / 5 &&
         distance <= box.width * 0.7;
}

std::optional<FoundFace> Find(const GreyImage& grey) {
  dlib::array2d<unsigned char> image(grey.height, grey.width);
  const auto width = static_cast<std::size_t>(grey.width);
  for (int32_t y = 0; y < grey.height; ++y) {
    const uint8_t* row = grey.pixels.data() + static_cast<std::size_t>(y) * width;
    for (int32_t x = 0; x < grey.width; ++x) image[y][x] = row[x];
  }
  // The faces of 80 pixels and more, at the picture's own size; only where
  // none of them is clear, and the picture is small enough, the faces of 40
  // to 80 pixels too, at twice its size: a smaller face wins over a larger
  // one only where it is clear and the larger is not. A scan changes the
  // detector's scanner (its feature pyramid), so each call scans with a
  // copy of its own: a copy holds only the filters and costs well under a
  // millisecond, against the scan's tens, and its feature pyramid is freed
  // as the call ends.
  const Detectors& detectors = DetectorModels();
  struct Candidate {
    dlib::rectangle rect;  // in the picture it was found in
    double score = 0;
    bool doubled = false;  // found at twice the picture's size
    double Area() const { return static_cast<double>(rect.area()) / (doubled ? 4 : 1); }
  };
  std::vector<Candidate> candidates;
  const auto scan = [&](const Detector& model, const dlib::array2d<unsigned char>& picture,
                        bool doubled) {
    Detector detector = model;
    std::vector<dlib::rect_detection> detections;
    detector(picture, detections, kMinFaceScore);
    for (const dlib::rect_detection& detection : detections) {
      if (detection.detection_confidence < kMinFaceScore) continue;
      candidates.push_back({detection.rect, detection.detection_confidence, doubled});
    }
  };
  const auto clear = [](const Candidate& c) { return c.score >= kClearFaceScore; };
  scan(detectors.whole, image, false);
  const dlib::pyramid_down<2> pyramid;
  dlib::array2d<unsigned char> doubled_image;
  if (std::none_of(candidates.begin(), candidates.end(), clear) &&
      std::max(grey.width, grey.height) <= kFaceUpsampleSide) {
    dlib::pyramid_up(image, doubled_image, pyramid);
    scan(detectors.small_faces, doubled_image, true);
  }

  // The faces in the order they are preferred: the clear ones, the largest
  // first (of faces as large, the one that scores higher); then, only where
  // none is clear, the others, the highest score first, since a weak box's
  // size says less than its score.
  const bool any_clear = std::any_of(candidates.begin(), candidates.end(), clear);
  std::vector<const Candidate*> order;
  for (const Candidate& c : candidates) {
    if (!any_clear || clear(c)) order.push_back(&c);
  }
  std::stable_sort(order.begin(), order.end(), [&](const Candidate* a, const Candidate* b) {
    if (any_clear && a->Area() != b->Area()) return a->Area() > b->Area();
    return a->score > b->score;
  });
  if (order.empty()) return std::nullopt;
  const LandmarkModel& landmarks = Landmarks();
  if (landmarks == nullptr) return std::nullopt;

  // The first face whose eyes are where a face's eyes are.
  for (std::size_t tried = 0; tried < order.size() && tried < kFacesTried; ++tried) {
    const Candidate& chosen = *order[tried];
    // A point of the scanned picture in the picture as given.
    const auto given = [&](dlib::dpoint point) {
      if (chosen.doubled) point = pyramid.point_down(point);
      return FacePoint{point.x(), point.y()};
    };
    // The box covers the pixels left..right and top..bottom of the scanned
    // picture: from the corner of the first to the far corner of the last.
    const dlib::rectangle& r = chosen.rect;
    const FacePoint top_left = given(dlib::dpoint(r.left(), r.top()));
    const FacePoint far_corner = given(dlib::dpoint(r.right() + 1, r.bottom() + 1));
    FoundFace face;
    face.box = FaceBox{top_left.x, top_left.y, far_corner.x - top_left.x, far_corner.y - top_left.y,
                       chosen.score};

    // The eyes: the model's points 0 and 1 are the corners of one eye, 2
    // and 3 of the other, 4 the base of the nose. Each point stands for the
    // centre of its pixel, hence the half.
    const dlib::full_object_detection shape =
        (*landmarks)(chosen.doubled ? doubled_image : image, r);
    if (shape.num_parts() != 5) continue;
    const auto centre = [&](unsigned long a, unsigned long b) {
      const dlib::point pa = shape.part(a), pb = shape.part(b);
      return given(dlib::dpoint((pa.x() + pb.x()) / 2.0 + 0.5, (pa.y() + pb.y()) / 2.0 + 0.5));
    };
    FacePoint one = centre(0, 1), other = centre(2, 3);
    if (other.x < one.x) std::swap(one, other);
    face.left_eye = one;
    face.right_eye = other;
    if (EyesOfTheBox(face)) return face;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FoundFace> FindFace(const GreyImage& grey) {
  if (grey.width <= 0 || grey.height <= 0 ||
      grey.pixels.size() != static_cast<std::size_t>(grey.width) * grey.height) {
    return std::nullopt;
  }
  try {
    return Find(grey);
  } catch (...) {
    // dlib's errors (dlib::error and its kin) and failed allocations.
    return std::nullopt;
  }
}
