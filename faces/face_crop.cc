#include "faces/face_crop.h"

#include <algorithm>
#include <cmath>

namespace {

/// value rounded to a whole number within [low, high] (low <= high); a
/// value that is not a number counts as low.
int64_t RoundWithin(double value, int64_t low, int64_t high) {
  if (!(value >= static_cast<double>(low))) return low;
  if (value >= static_cast<double>(high)) return high;
  return std::clamp(static_cast<int64_t>(std::llround(value)), low, high);
}

}  // namespace

CropRect FaceCropRegion(const FaceBox& face, int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return CropRect{};

  const bool sound = std::isfinite(face.x) && std::isfinite(face.y) && std::isfinite(face.width) &&
                     std::isfinite(face.height) && face.width > 0 && face.height > 0 &&
                     std::isfinite(face.x + face.width) && std::isfinite(face.y + face.height);
  // The face's centre, and where it lies in the region: halfway across, and
  // halfway down the box (kFaceBoxTop + kFaceBoxShare / 2) from the top.
  const double centre_x = sound ? face.x + face.width / 2 : width / 2.0;
  const double centre_y = sound ? face.y + face.height / 2 : height / 2.0;
  constexpr double kCentreDown = kFaceBoxTop + kFaceBoxShare / 2;

  CropRect region;
  const int64_t most = std::min(width / 4, height / 5);  // the largest k of 4k x 5k that fits
  if (most >= 1) {
    const double wanted = sound ? face.height / kFaceBoxShare / 5 : static_cast<double>(most);
    const int64_t k = RoundWithin(wanted, 1, most);
    region.width = 4 * k;
    region.height = 5 * k;
  } else {
    // Too small for 4 x 5: as near to 4:5 as whole pixels within it allow.
    region.width = RoundWithin(height * 0.8, 1, width);
    region.height = RoundWithin(region.width * 1.25, 1, height);
  }
  region.x = RoundWithin(centre_x - region.width / 2.0, 0, width - region.width);
  region.y = RoundWithin(centre_y - region.height * kCentreDown, 0, height - region.height);
  return region;
}
