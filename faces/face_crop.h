// The crop rule: the region of a picture that becomes a face, around a
// head that FindFace (faces/face_finder.h) found. Plain arithmetic, no dlib.
#pragma once

#include <cstdint>

#include "faces/face_finder.h"
#include "picture/crop_rect.h"

/// The share of the region's height that the face box (brow to chin) takes.
inline constexpr double kFaceBoxShare = 0.45;
/// Where the face box's top (the brow) lies, as a share of the region's
/// height from its top: 30 % above it for the forehead and the hair, the
/// box down to 75 %, the last 25 % for the chin's underside and the neck.
/// The eyes come at about 43 %, a little above the middle, as in a
/// passport photo.
inline constexpr double kFaceBoxTop = 0.30;

/// The region of the face's 4:5 shape (64 x 80) around a head found in an
/// upright picture of width x height pixels (the box in that picture's
/// pixels): the face box kFaceBoxShare of the region's height, its top
/// kFaceBoxTop down the region, the face centred across. Where the head is
/// near an edge the region is moved inside the picture (the face then off
/// its centre); where the picture is too small for it the region is the
/// largest that fits, still 4:5 and placed on the face the same way, then
/// moved inside.
///
/// The region is in whole pixels, exactly 4:5 (4k x 5k pixels) and inside
/// the picture; a picture narrower than 4 or lower than 5 pixels gets the
/// nearest to 4:5 that fits, at least 1 x 1. A box with no size, or with a
/// side or corner that is not finite, is taken as a face that fills the
/// picture's middle (the largest region, centred). A picture with no pixels
/// gets an empty region at 0, 0.
CropRect FaceCropRegion(const FaceBox& face, int64_t width, int64_t height);
