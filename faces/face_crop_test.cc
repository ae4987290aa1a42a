// The crop rule on a table of heads: in the middle, near each edge, small,
// too large for the picture, in pictures too small for 4 x 5, and boxes
// with no sound size; then its promises over a sweep of boxes and pictures.
#include "faces/face_crop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct CropCase {
  const char* what;
  FaceBox face;
  int64_t width, height;  // the picture's
  CropRect region;        // expected
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A face of 90 pixels wants a region of 90 / 0.45 = 200 pixels high (k = 40,
// 160 x 200), the brow 30 % (60 pixels) down it, the box's centre 52.5 %
// (105 pixels) down and halfway across.
const CropCase kCases[] = {
    {"in the middle", {450, 400, 90, 90}, 1000, 1000, {415, 340, 160, 200}},
    {"past the left edge", {-10, 400, 90, 90}, 1000, 1000, {0, 340, 160, 200}},
    {"near the right edge", {950, 400, 90, 90}, 1000, 1000, {840, 340, 160, 200}},
    {"near the top", {450, 10, 90, 90}, 1000, 1000, {415, 0, 160, 200}},
    {"past the bottom", {450, 950, 90, 90}, 1000, 1000, {415, 800, 160, 200}},
    {"in a corner", {-20, -30, 90, 90}, 300, 250, {0, 0, 160, 200}},
    {"a box wider than high", {300, 300, 120, 90}, 1000, 1000, {280, 240, 160, 200}},
    {"small", {100, 100, 9, 9}, 1000, 1000, {97, 94, 16, 20}},
    {"one pixel", {100, 100, 1, 1}, 1000, 1000, {99, 98, 4, 5}},
    // Wants 178 x 5 pixels high; the picture gives 96 x 5 (480) at most.
    {"too large for the picture", {100, 50, 400, 400}, 640, 480, {108, 0, 384, 480}},
    {"larger than the picture", {-500, -500, 2000, 2000}, 640, 480, {256, 0, 384, 480}},
    {"fills a narrow picture", {0, 40, 30, 30}, 30, 300, {1, 37, 28, 35}},
    {"a picture narrower than 4", {0, 0, 3, 3}, 3, 10, {0, 0, 3, 4}},
    {"a picture lower than 5", {0, 0, 3, 3}, 10, 4, {0, 0, 3, 4}},
    {"a picture of one pixel", {0, 0, 1, 1}, 1, 1, {0, 0, 1, 1}},
    {"a box of no size", {500, 500, 0, 0}, 1000, 1000, {100, 0, 800, 1000}},
    {"a box of negative size", {500, 500, -90, 90}, 1000, 1000, {100, 0, 800, 1000}},
    {"a box not a number", {kNaN, 400, 90, 90}, 1000, 1000, {100, 0, 800, 1000}},
    {"a box of infinite size", {0, 0, kInfinity, 90}, 1000, 1000, {100, 0, 800, 1000}},
    {"a box whose corner overflows", {1e308, 0, 1.7e308, 90}, 1000, 1000, {100, 0, 800, 1000}},
    {"a picture with no pixels", {0, 0, 90, 90}, 0, 100, {0, 0, 0, 0}},
};

TEST(FaceCrop, RegionOfEachHead) {
  for (const CropCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const CropRect region = FaceCropRegion(c.face, c.width, c.height);
    EXPECT_EQ(region.x, c.region.x);
    EXPECT_EQ(region.y, c.region.y);
    EXPECT_EQ(region.width, c.region.width);
    EXPECT_EQ(region.height, c.region.height);
  }
}

// For heads of every size anywhere in pictures of many shapes: the region
// is inside the picture, at least 1 x 1 and exactly 4:5 wherever 4 x 5
// fits; where the picture leaves room for the whole region, the face box
// is 45 % of its height (to the nearest 5 pixels of height) and centred
// across it (to the pixel), the brow 30 % down, unless an edge moved it.
TEST(FaceCrop, PromisesOverASweep) {
  const int64_t sides[] = {1, 3, 4, 5, 17, 64, 80, 333, 640, 1000, 4000};
  for (int64_t width : sides) {
    for (int64_t height : sides) {
      for (double size = 0.5; size < 3 * 4000; size *= 1.7) {
        for (double at = -0.3; at < 1.3; at += 0.15) {
          const FaceBox face{at * width, (1 - at) * height, size, size * 1.05, 1};
          const CropRect r = FaceCropRegion(face, width, height);
          SCOPED_TRACE(testing::Message() << width << " x " << height << ", box " << face.x << ","
                                          << face.y << " " << face.width << " x " << face.height);
          ASSERT_GE(r.width, 1);
          ASSERT_GE(r.height, 1);
          ASSERT_GE(r.x, 0);
          ASSERT_GE(r.y, 0);
          ASSERT_LE(r.x + r.width, width);
          ASSERT_LE(r.y + r.height, height);
          if (width < 4 || height < 5) continue;
          ASSERT_EQ(r.width * 5, r.height * 4);
          const double wanted = face.height / kFaceBoxShare;
          // Below 2.5 pixels the region is the least, 4 x 5.
          if (wanted < 2.5 || wanted + 2.5 > std::min(width * 1.25, static_cast<double>(height))) {
            continue;
          }
          ASSERT_LE(std::abs(r.height - wanted), 2.5);
          const bool moved_across = r.x == 0 || r.x + r.width == width;
          const bool moved_down = r.y == 0 || r.y + r.height == height;
          if (!moved_across) {
            ASSERT_LE(std::abs(r.x + r.width / 2.0 - (face.x + face.width / 2)), 0.5);
          }
          if (!moved_down) {
            ASSERT_LE(std::abs(face.y - r.y - kFaceBoxTop * r.height),
                      0.5 + kFaceBoxShare / 2 * 2.5);
          }
        }
      }
    }
  }
}

}  // namespace
