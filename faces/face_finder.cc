#include "faces/face_finder.h"

#include <dlib/image_processing/object_detector.h>
#include <dlib/image_processing/scan_fhog_pyramid.h>
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/image_transforms/interpolation.h>

#include <algorithm>
#include <cstddef>
#include <istream>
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

/// The detector, read once in the process, on first use; only ever copied
/// from.
const Detector& DetectorModel() {
  static const Detector detector = ReadModel<Detector>(faces::DetectorModel());
  return detector;
}

/// The landmark model, read once in the process when a face is first found.
/// Finding the landmarks changes nothing of it, so threads share it.
const dlib::shape_predictor& LandmarkModel() {
  static const dlib::shape_predictor predictor =
      ReadModel<dlib::shape_predictor>(faces::LandmarkModel());
  return predictor;
}

std::optional<FoundFace> Find(const GreyImage& grey) {
  dlib::array2d<unsigned char> image(grey.height, grey.width);
  const auto width = static_cast<std::size_t>(grey.width);
  for (int32_t y = 0; y < grey.height; ++y) {
    const uint8_t* row = grey.pixels.data() + static_cast<std::size_t>(y) * width;
    for (int32_t x = 0; x < grey.width; ++x) image[y][x] = row[x];
  }
  // One scan of the whole picture, at twice its size where it is small
  // enough, so that every face of 40 pixels or more is seen.
  const dlib::pyramid_down<2> pyramid;
  const bool doubled = std::max(grey.width, grey.height) <= kFaceUpsampleSide;
  if (doubled) dlib::pyramid_up(image, pyramid);

  // A scan changes the detector's scanner (its feature pyramid), so each
  // call scans with a copy of its own: a copy holds only the filters and
  // costs well under a millisecond, against the scan's tens, and its
  // feature pyramid is freed as the call ends.
  Detector detector = DetectorModel();
  std::vector<dlib::rect_detection> detections;
  detector(image, detections, kMinFaceScore);

  const dlib::rect_detection* largest = nullptr;
  for (const dlib::rect_detection& detection : detections) {
    if (detection.detection_confidence < kMinFaceScore) continue;
    // Of boxes as large, the one that scores higher.
    const auto area = detection.rect.area();
    if (largest == nullptr || area > largest->rect.area() ||
        (area == largest->rect.area() &&
         detection.detection_confidence > largest->detection_confidence)) {
      largest = &detection;
    }
  }
  if (largest == nullptr) return std::nullopt;

  // A point of the scanned picture in the picture as given.
  const auto given = [&](dlib::dpoint point) {
    if (doubled) point = pyramid.point_down(point);
    return FacePoint{point.x(), point.y()};
  };
  // The box covers the pixels left..right and top..bottom of the scanned
  // picture: from the corner of the first to the far corner of the last.
  const dlib::rectangle& r = largest->rect;
  const FacePoint top_left = given(dlib::dpoint(r.left(), r.top()));
  const FacePoint far_corner = given(dlib::dpoint(r.right() + 1, r.bottom() + 1));
  FoundFace face;
  face.box = FaceBox{top_left.x, top_left.y, far_corner.x - top_left.x, far_corner.y - top_left.y,
                     largest->detection_confidence};

  // The eyes: the model's points 0 and 1 are the corners of one eye, 2 and
  // 3 of the other, 4 the base of the nose. Each point stands for the
  // centre of its pixel, hence the half.
  const dlib::full_object_detection shape = LandmarkModel()(image, r);
  if (shape.num_parts() != 5) return std::nullopt;
  const auto centre = [&](unsigned long a, unsigned long b) {
    const dlib::point pa = shape.part(a), pb = shape.part(b);
    return given(dlib::dpoint((pa.x() + pb.x()) / 2.0 + 0.5, (pa.y() + pb.y()) / 2.0 + 0.5));
  };
  FacePoint one = centre(0, 1), other = centre(2, 3);
  if (other.x < one.x) std::swap(one, other);
  face.left_eye = one;
  face.right_eye = other;
  return face;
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
