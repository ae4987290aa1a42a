#include "picture/face_frame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "picture/exact_math.h"

namespace {

/// value rounded to a whole number within [low, high] (low <= high); a
/// value that is not a number counts as low.
int64_t RoundWithin(double value, int64_t low, int64_t high) {
  if (!(value >= static_cast<double>(low))) return low;
  if (value >= static_cast<double>(high)) return high;
  return std::clamp(static_cast<int64_t>(std::llround(value)), low, high);
}

/// The largest region of the picture nearest to 4:5, centred, unturned.
TurnedRegion Centred(int64_t width, int64_t height) {
  TurnedRegion region;
  CropRect& r = region.rect;
  const int64_t most = std::min(width / 4, height / 5);
  if (most >= 1) {
    r.width = 4 * most;
    r.height = 5 * most;
  } else {
    r.width = RoundWithin(height * 0.8, 1, width);
    r.height = RoundWithin(r.width * 1.25, 1, height);
  }
  r.x = (width - r.width) / 2;
  r.y = (height - r.height) / 2;
  return region;
}

}  // namespace

TurnedRegion FrameByEyes(const FacePoint& left_eye, const FacePoint& right_eye, int64_t width,
                         int64_t height, bool level) {
  if (width <= 0 || height <= 0) return TurnedRegion{};
  const double dx = right_eye.x - left_eye.x, dy = right_eye.y - left_eye.y;
  const double distance = std::sqrt(dx * dx + dy * dy);
  const double mid_x = (left_eye.x + right_eye.x) / 2, mid_y = (left_eye.y + right_eye.y) / 2;
  if (!std::isfinite(distance) || !(distance > 0) || !std::isfinite(mid_x) ||
      !std::isfinite(mid_y)) {
    return Centred(width, height);
  }

  TurnedRegion region;
  if (level) {
    const double tenths = std::atan2(dy, dx) * 1800 / std::numbers::pi;
    region.turn = static_cast<int>(RoundWithin(tenths, -kMaxTurnTenths, kMaxTurnTenths));
  }
  double cos = 1, sin = 0;
  exact::CosSin(region.turn, 3600, &cos, &sin);
  const double across = std::abs(cos), down = std::abs(sin);

  // The largest k of 4k x 5k whose turned region fits, with a pixel more
  // where it is turned: its rounding to whole pixels below then never takes
  // a corner outside. An unturned region is whole pixels already.
  const double margin = region.turn != 0 ? 0.5 : 0.0;
  const double fits =
      std::min((static_cast<double>(width) - 2 * margin) / (4 * across + 5 * down),
               (static_cast<double>(height) - 2 * margin) / (4 * down + 5 * across));
  const int64_t most = fits >= 1 ? static_cast<int64_t>(fits) : 0;
  if (most < 1) return Centred(width, height);
  const int64_t k = RoundWithin(distance * kEyeDistances / 5, 1, most);
  CropRect& r = region.rect;
  r.width = 4 * k;
  r.height = 5 * k;

  // The region's centre lies (0.5 - kEyeLineDown) of its height below the
  // eye line's middle, in the turned region's own down.
  const double below = (0.5 - kEyeLineDown) * static_cast<double>(r.height);
  double centre_x = mid_x - below * sin, centre_y = mid_y + below * cos;
  // Half the turned region's extent each way, and the margin.
  const double half_x = (r.width * across + r.height * down) / 2 + margin;
  const double half_y = (r.width * down + r.height * across) / 2 + margin;
  centre_x = std::clamp(centre_x, half_x, width - half_x);
  centre_y = std::clamp(centre_y, half_y, height - half_y);
  r.x = RoundWithin(centre_x - r.width / 2.0, 0, width - r.width);
  r.y = RoundWithin(centre_y - r.height / 2.0, 0, height - r.height);
  return region;
}
