// A picture read through a turned region: the region's pixels as an
// upright picture of its own, for the fit to take as it takes any other.
#pragma once

#include <cstdint>
#include <string>

#include "picture/crop_rect.h"
#include "platform/picture_codec.h"

/// The most rows of the picture that ReadThroughTurn gives: enough for the
/// fit to reduce to the face's 80 with four of them to each.
inline constexpr int64_t kTurnedMaxRows = 4 * 80;

/// The picture that region (in the pixels of a picture of full_width x
/// full_height, turned region.turn tenths of a degree clockwise about its
/// centre) shows of `picture`, the same picture upright at some scale
/// (full_width / picture.width of its pixels to one each way, as a JPEG
/// file decoded at 1/2, 1/4 or 1/8 gives it). The picture made is the
/// region's shape upright, at the picture's scale or, where the region holds
/// more than kTurnedMaxRows of its rows, reduced by the least whole number
/// n that brings it within them: each of its pixels the mean, in linear
/// light, of n x n points of its square read bilinearly from the picture
/// (about one for each of the picture's pixels it covers), so that nothing
/// is lost to aliasing. What lies outside the picture is
/// transparent (the face's background). The same bits on every system: the
/// turn's cosine and sine are exact::CosSin's, the rest +, -, * and /.
/// False with a reason when memory cannot be had.
/// REQUIRES: picture is not empty; full_width, full_height, the region's
/// width and height at least 1.
bool ReadThroughTurn(const platform::RgbaImage& picture, int64_t full_width, int64_t full_height,
                     const TurnedRegion& region, platform::RgbaImage* out,
                     messages::Message* reason);
