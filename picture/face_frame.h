// The framing rule: the region of a picture that becomes a face, from the
// eyes of a face found in it (faces/face_finder.h). The same rule frames
// every face, so that a bank of them side by side has its eyes level, at
// one height, and its faces one size. Plain arithmetic, the same bits on
// every system (the turn's cosine and sine are exact::CosSin's).
#pragma once

#include <cstdint>

#include "faces/face_finder.h"
#include "picture/crop_rect.h"

/// Where the eye line lies, as a share of the region's height from its top:
/// a little above the middle, as in an ID photo, leaving the forehead and
/// the hair above and the chin and the neck below.
inline constexpr double kEyeLineDown = 0.45;
/// The region's height in eye distances (centre to centre). A head from the
/// crown to the chin is about 3.5 of them: it fills some 60 % of the
/// region's height, with the shoulders' top in the last rows.
inline constexpr double kEyeDistances = 6.0;

/// The region of the face's 4:5 shape (64 x 80) around a face whose eyes'
/// centres (in an upright picture of width x height pixels) are left_eye
/// and right_eye (the one on the picture's left first): centred across on
/// the point between the eyes, the eye line kEyeLineDown of the way down,
/// its height kEyeDistances eye distances, and, when level is set, turned
/// so that the eyes are level (the eye line's angle to the nearest tenth of
/// a degree, at most 45° either way). Where the turned region would leave
/// the picture it is moved inside (the face then off its centre); where the
/// picture is too small for it, it is the largest that fits, then moved.
///
/// The region is in whole pixels, exactly 4:5 (4k x 5k pixels), and it lies
/// inside the picture turned (every turned corner within the picture's
/// edges) as well as unturned. A picture too small for 4 x 5 turned gets
/// the largest region that fits unturned, centred, with no turn (nearest
/// to 4:5, at least 1 x 1), and so do eyes at one point or not finite. A
/// picture with no pixels gets an empty region at 0, 0.
TurnedRegion FrameByEyes(const FacePoint& left_eye, const FacePoint& right_eye, int64_t width,
                         int64_t height, bool level);
