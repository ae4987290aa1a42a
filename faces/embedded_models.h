// The face finder's two models, built into the programs so that each stays
// one file: dlib's frontal face detector and its 5-point landmark model,
// both in dlib's binary form (the files that faces/CMakeLists.txt makes and
// fetches at configure time, included whole by the assembler).
#pragma once

#include <cstddef>
#include <cstdint>

namespace faces {

struct ModelBytes {
  const uint8_t* bytes;
  std::size_t size;
};

/// dlib::frontal_face_detector, serialized.
ModelBytes DetectorModel();
/// shape_predictor_5_face_landmarks.dat as dlib's models give it.
ModelBytes LandmarkModel();

}  // namespace faces
