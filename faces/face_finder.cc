#include "faces/face_finder.h"

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms/interpolation.h>

#include <algorithm>
#include <cstddef>

// dlib's headers ask the link for the mark of a build whose asserts are off
// (dlib/test_for_odr_violations.h); dlib's own sources of it are not built
// here, so it is given here, for the one configuration every file has
// (dlib/config.h, as faces/CMakeLists.txt configures it). A file built with dlib's asserts on would
// still fail to link, as dlib means it to.
extern "C" const int USER_ERROR__inconsistent_build_configuration__see_dlib_faq_1_ = 0;

namespace {

/// The detector as dlib makes it (deserialized from the model in its
/// header), once in the process, on first use; only ever copied from.
const dlib::frontal_face_detector& Detector() {
  static const dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
  return detector;
}

/// Where a point of a scanned picture lies in the picture as given.
enum class Scale { kAsGiven, kHalf, kDouble };

/// The largest face of kMinFaceScore in a scan of image, its box in the
/// given picture's pixels.
std::optional<FaceBox> Scan(const dlib::array2d<unsigned char>& image, Scale scale) {
  // A scan changes the detector's scanner (its feature pyramid), so each
  // call scans with a copy of its own: a copy of the detector as made holds
  // only its filters and costs well under a millisecond, against the scan's
  // tens, and its feature pyramid is freed as the call ends.
  dlib::frontal_face_detector detector = Detector();
  std::vector<dlib::rect_detection> detections;
  detector(image, detections);

  const dlib::pyramid_down<2> pyramid;
  std::optional<FaceBox> largest;
  for (const dlib::rect_detection& detection : detections) {
    if (detection.detection_confidence < kMinFaceScore) continue;
    // The box covers the pixels left..right and top..bottom of the scanned
    // picture: from the corner of the first to the far corner of the last.
    const dlib::rectangle& r = detection.rect;
    dlib::dpoint top_left(r.left(), r.top());
    dlib::dpoint far_corner(r.right() + 1, r.bottom() + 1);
    if (scale == Scale::kDouble) {
      top_left = pyramid.point_down(top_left);
      far_corner = pyramid.point_down(far_corner);
    } else if (scale == Scale::kHalf) {
      top_left = pyramid.point_up(top_left);
      far_corner = pyramid.point_up(far_corner);
    }
    FaceBox box;
    box.x = top_left.x();
    box.y = top_left.y();
    box.width = far_corner.x() - top_left.x();
    box.height = far_corner.y() - top_left.y();
    box.score = detection.detection_confidence;
    // Of boxes as large, the one that scores higher.
    const double area = box.width * box.height;
    const double largest_area = largest ? largest->width * largest->height : 0;
    if (!largest || area > largest_area || (area == largest_area && box.score > largest->score)) {
      largest = box;
    }
  }
  return largest;
}

std::optional<FaceBox> Find(const GreyImage& grey) {
  dlib::array2d<unsigned char> image(grey.height, grey.width);
  const auto width = static_cast<std::size_t>(grey.width);
  for (int32_t y = 0; y < grey.height; ++y) {
    const uint8_t* row = grey.pixels.data() + static_cast<std::size_t>(y) * width;
    for (int32_t x = 0; x < grey.width; ++x) image[y][x] = row[x];
  }
  // Two scans, the coarser first: it finds the faces of at least the
  // detector's window (80 pixels) in a picture of half the size (a quarter
  // of the cost), which a portrait's face is; only where it finds none does
  // the finer one look for the smaller faces. A picture of at most
  // kFaceUpsampleSide is scanned at its own size first, then at twice it.
  const dlib::pyramid_down<2> pyramid;
  if (std::max(grey.width, grey.height) > kFaceUpsampleSide) {
    dlib::array2d<unsigned char> half;
    pyramid(image, half);
    if (std::optional<FaceBox> face = Scan(half, Scale::kHalf)) return face;
    return Scan(image, Scale::kAsGiven);
  }
  if (std::optional<FaceBox> face = Scan(image, Scale::kAsGiven)) return face;
  dlib::pyramid_up(image, pyramid);
  return Scan(image, Scale::kDouble);
}

}  // namespace

std::optional<FaceBox> FindFace(const GreyImage& grey) {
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
