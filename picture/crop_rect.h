// A region of a picture and its turn, on their own so that the framing
// rule, the settings and the fit share them.
#pragma once

#include <cstdint>

/// A region of a picture, in its own pixels after orientation.
struct CropRect {
  int64_t x = 0;
  int64_t y = 0;
  int64_t width = 0;
  int64_t height = 0;

  friend bool operator==(const CropRect&, const CropRect&) = default;
};

/// The most a region is turned, either way, in tenths of a degree (45°).
inline constexpr int kMaxTurnTenths = 450;

/// A region turned about its centre before the picture is read through
/// it: `turn` tenths of a degree clockwise as the picture is shown (so a
/// positive turn levels a face whose eye on the picture's right sits
/// lower), -kMaxTurnTenths to kMaxTurnTenths.
struct TurnedRegion {
  CropRect rect;
  int turn = 0;

  friend bool operator==(const TurnedRegion&, const TurnedRegion&) = default;
};
