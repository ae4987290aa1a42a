// The face in a picture: dlib's frontal face detector (a HOG filter
// cascade) on a grey copy of the picture, and the eyes of the face it
// finds, by dlib's 5-point landmark model (a cascade of regression trees);
// both models built into the program. Nothing outside faces/face_finder.cc
// sees dlib.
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

/// A point of a picture, in its pixels (0, 0 the top left pixel's corner).
struct FacePoint {
  double x = 0, y = 0;
};

/// A face found in a grey picture, in that picture's pixels: the box the
/// detector draws, from about the eyebrows to the chin and from cheek to
/// cheek (it may reach past the picture's edges), and the detector's score
/// for it (0 at its own threshold; a clear frontal face scores above 1).
struct FaceBox {
  double x = 0, y = 0, width = 0, height = 0;
  double score = 0;
};

/// A face's box and its eyes: the centre of each eye (the midpoint of its
/// two corners, as the landmark model places them), the one on the
/// picture's left and the one on its right.
struct FoundFace {
  FaceBox box;
  FacePoint left_eye, right_eye;
};

/// The detector's least score for a face that FindFace gives. Painted and
/// bearded faces, and faces under a helmet or a hood, score from about
/// 0; pictures without a face (landscapes, animals, patterns) gave no box
/// above it (docs/portraits.md has the table).
inline constexpr double kMinFaceScore = 0.0;

/// The least score of a clear face. Below it a box may lie on a pattern of
/// a shirt or a suit as well as on a face, so that a large weak box does not
/// win over a smaller clear face.
inline constexpr double kClearFaceScore = 0.3;

/// The longest side of a picture that FindFace also scans at twice its
/// size, so that its faces down to about 40 pixels are found (at its own
/// size the detector finds faces from about 80, its window). A caller
/// gives a copy of at most this size.
inline constexpr int32_t kFaceUpsampleSide = 800;

/// The largest clear frontal human face in grey (kClearFaceScore), or
/// where none is clear the largest whose score is at least kMinFaceScore
/// (of faces as large, the one that scores higher), with its eyes; or
/// nullopt when there is none, and for an empty picture, a picture whose
/// pixels are not width x height bytes, or a failed allocation: it never
/// throws.
///
/// The picture is scanned at its own size for the faces of 80 pixels and
/// more; where none of them is clear and its longer side is at most
/// kFaceUpsampleSide, at twice its size too for the faces of 40 to 80. The
/// detector is read on the first call (2 ms), the landmark model when a
/// face is first found (15 ms); any number of threads may call at once,
/// each scanning with its own copy of the detector.
std::optional<FoundFace> FindFace(const GreyImage& grey);
