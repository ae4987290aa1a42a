// The face in a picture: dlib's frontal face detector (a HOG filter
// cascade, its model built into the program) on a grey copy of the picture.
// Nothing outside faces/face_finder.cc sees dlib.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

/// A grey picture: width x height bytes, one a pixel, top row first.
struct GreyImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

/// A face found in a grey picture, in that picture's pixels: the box the
/// detector draws, from about the eyebrows to the chin and from cheek to
/// cheek (it may reach past the picture's edges), and the detector's score
/// for it (0 at its own threshold; a clear frontal face scores above 1).
struct FaceBox {
  double x = 0, y = 0, width = 0, height = 0;
  double score = 0;
};

/// The detector's least score for a face that FindFace gives. A box below
/// it is as likely to lie on a shoulder or a pattern as on a face, so a
/// large weak box does not win over a smaller clear face; the faces found
/// in the test photos score from 0.43 to 2.6.
inline constexpr double kMinFaceScore = 0.3;

/// The largest frontal human face in grey whose score is at least
/// kMinFaceScore (of faces as large, the one that scores higher), or
/// nullopt when there is none, and for an empty picture, a picture whose
/// pixels are not width x height bytes, or a failed allocation: it never
/// throws.
///
/// The caller gives a copy whose longer side is at most about 1,000 pixels.
/// It is scanned at half its size first (a quarter of the work), where the
/// faces of 160 pixels and more are found, and at its own size only where
/// that finds none; a picture whose longer side is at most
/// kFaceUpsampleSide at its own size first, then at twice it, so that
/// faces down to about 40 pixels are found in it (at its own size the
/// detector finds faces from about 75). The detector
/// is made on the first call (about half a second); any number of threads
/// may call at once, each scanning with its own copy of it.
std::optional<FaceBox> FindFace(const GreyImage& grey);

/// The longest side of a picture that FindFace scans at twice its size.
inline constexpr int32_t kFaceUpsampleSide = 640;
