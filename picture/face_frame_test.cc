// The framing rule on a table of eye pairs (level and tilted, near each
// edge, tiny and huge faces, eyes that are no pair), then its promises
// over a sweep of eyes, turns and pictures.
#include "picture/face_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "picture/exact_math.h"

namespace {

struct FrameCase {
  const char* what;
  FacePoint left, right;
  int64_t width, height;  // the picture's
  bool level;
  TurnedRegion region;  // expected
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Eyes 60 pixels apart want a region 6 x 60 = 360 pixels high (k = 72, 288
// x 360), the eye line 45 % (162 pixels) down it, its middle halfway across.
const FrameCase kCases[] = {
    {"level, in the middle", {470, 400}, {530, 400}, 1000, 1000, true, {{356, 238, 288, 360}, 0}},
    // The eye on the right 10.5 pixels lower: 9.93 degrees, the eyes 60.9
    // pixels apart (292 x 365). The centre lies 18.25 pixels below the eyes'
    // middle (500, 405.25) along the turned down: 3.1 pixels to its left.
    {"the right eye lower", {470, 400}, {530, 410.5}, 1000, 1000, true, {{351, 241, 292, 365}, 99}},
    {"the left eye lower", {470, 410.5}, {530, 400}, 1000, 1000, true, {{357, 241, 292, 365}, -99}},
    {"tilted, level off", {470, 400}, {530, 410.5}, 1000, 1000, false, {{354, 241, 292, 365}, 0}},
    {"near the left edge", {10, 400}, {70, 400}, 1000, 1000, true, {{0, 238, 288, 360}, 0}},
    {"near the right edge", {960, 400}, {1020, 400}, 1000, 1000, true, {{712, 238, 288, 360}, 0}},
    {"near the top", {470, 20}, {530, 20}, 1000, 1000, true, {{356, 0, 288, 360}, 0}},
    {"past the bottom", {470, 1100}, {530, 1100}, 1000, 1000, true, {{356, 640, 288, 360}, 0}},
    // Eyes 84.9 pixels apart at 45 degrees near a corner (408 x 510, its
    // turned extent 649 pixels each way, and half a pixel for the
    // rounding): moved in until its turned corners are inside.
    {"turned, in a corner", {0, 0}, {60, 60}, 1000, 1000, true, {{121, 70, 408, 510}, 450}},
    {"tiny", {100, 100}, {101, 100}, 1000, 1000, true, {{99, 98, 4, 5}, 0}},
    // Wants 5,400 pixels high; the picture gives 1,000.
    {"huge", {50, 400}, {950, 400}, 1000, 1000, true, {{100, 0, 800, 1000}, 0}},
    // 71.6 degrees, turned 45; eyes 31.6 pixels apart (152 x 190).
    {"steeper than 45 degrees",
     {500, 500},
     {510, 530},
     1000,
     1000,
     true,
     {{422, 427, 152, 190}, 450}},
    // Turned, the largest 4k x 5k whose turned extent and a pixel fit.
    {"huge and turned", {50, 400}, {950, 500}, 1000, 1000, true, {{127, 38, 736, 920}, 63}},
    {"both eyes at one point", {500, 500}, {500, 500}, 1000, 1000, true, {{100, 0, 800, 1000}, 0}},
    {"an eye not a number", {kNaN, 500}, {520, 500}, 1000, 1000, true, {{100, 0, 800, 1000}, 0}},
    {"a picture too small to turn in", {1, 1}, {2, 2}, 5, 5, true, {{0, 0, 4, 5}, 0}},
    {"a picture narrower than 4", {0, 1}, {2, 1}, 3, 10, true, {{0, 3, 3, 4}, 0}},
    {"a picture with no pixels", {0, 0}, {10, 0}, 0, 100, true, {{0, 0, 0, 0}, 0}},
};

TEST(FaceFrame, RegionOfEachEyePair) {
  for (const FrameCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const TurnedRegion region = FrameByEyes(c.left, c.right, c.width, c.height, c.level);
    EXPECT_EQ(region.rect.x, c.region.rect.x);
    EXPECT_EQ(region.rect.y, c.region.rect.y);
    EXPECT_EQ(region.rect.width, c.region.rect.width);
    EXPECT_EQ(region.rect.height, c.region.rect.height);
    EXPECT_EQ(region.turn, c.region.turn);
  }
}

// For eye pairs of many sizes and angles anywhere in pictures of many
// shapes: the region is exactly 4:5 and inside the picture, unturned and
// turned; the eyes come out level (the turn within a twentieth of a degree
// of the eye line, up to 45); and where no edge moved or shrank it, the
// eyes' middle lies halfway across and kEyeLineDown of the way down the
// turned region, within a pixel, and its height is kEyeDistances eye
// distances, to the nearest 5 pixels.
TEST(FaceFrame, PromisesOverASweep) {
  const int64_t sides[] = {20, 64, 80, 333, 640, 1000, 4000};
  for (int64_t width : sides) {
    for (int64_t height : sides) {
      for (double distance = 1.5; distance < 3000; distance *= 2.3) {
        for (double degrees = -60; degrees <= 60; degrees += 7.5) {
          for (double at = -0.2; at < 1.25; at += 0.35) {
            const double angle = degrees * std::numbers::pi / 180;
            const FacePoint middle{at * width, (1 - at) * height};
            const FacePoint left{middle.x - distance / 2 * std::cos(angle),
                                 middle.y - distance / 2 * std::sin(angle)};
            const FacePoint right{middle.x + distance / 2 * std::cos(angle),
                                  middle.y + distance / 2 * std::sin(angle)};
            const TurnedRegion region = FrameByEyes(left, right, width, height, true);
            const CropRect& r = region.rect;
            SCOPED_TRACE(testing::Message()
                         << width << " x " << height << ", eyes " << distance << " apart at "
                         << degrees << " degrees, middle " << middle.x << "," << middle.y);
            ASSERT_EQ(r.width * 5, r.height * 4);
            ASSERT_GE(r.x, 0);
            ASSERT_GE(r.y, 0);
            ASSERT_LE(r.x + r.width, width);
            ASSERT_LE(r.y + r.height, height);
            ASSERT_LE(std::abs(region.turn - std::clamp(degrees, -45.0, 45.0) * 10), 0.5 + 1e-9);
            double cos = 1, sin = 0;
            exact::CosSin(region.turn, 3600, &cos, &sin);
            const double cx = r.x + r.width / 2.0, cy = r.y + r.height / 2.0;
            for (const int corner : {0, 1, 2, 3}) {
              const double u = (corner & 1 ? 0.5 : -0.5) * r.width;
              const double v = (corner & 2 ? 0.5 : -0.5) * r.height;
              const double x = cx + u * cos - v * sin, y = cy + u * sin + v * cos;
              ASSERT_GE(x, -1e-9);
              ASSERT_GE(y, -1e-9);
              ASSERT_LE(x, width + 1e-9);
              ASSERT_LE(y, height + 1e-9);
            }
            const double wanted = distance * kEyeDistances;
            if (wanted + 5 > std::min(width, height) * 0.5) continue;  // may have shrunk
            ASSERT_LE(std::abs(r.height - wanted), 2.5);
            // The eyes' middle in the turned region's own frame.
            const double dx = middle.x - cx, dy = middle.y - cy;
            const double across = dx * cos + dy * sin, down = -dx * sin + dy * cos;
            const bool inside = middle.x > r.height && middle.x < width - r.height &&
                                middle.y > r.height && middle.y < height - r.height;
            if (!inside) continue;  // an edge may have moved it
            ASSERT_LE(std::abs(across), 1.0);
            ASSERT_LE(std::abs(down - (kEyeLineDown - 0.5) * r.height), 1.0);
          }
        }
      }
    }
  }
}

}  // namespace
