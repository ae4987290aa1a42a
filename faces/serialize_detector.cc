// Writes dlib's frontal face detector in dlib's binary form, for the build
// to embed in the programs: the detector as dlib's header holds it (its
// filters as compressed text) takes a few hundred milliseconds to decode,
// the binary form under a millisecond to read. Built and run on the build
// machine at configure time (faces/CMakeLists.txt), also for a
// cross-build: dlib's binary form is the same on every machine.
//
//   serialize_detector OUT
#include <dlib/image_processing/frontal_face_detector.h>

#include <cstdio>
#include <fstream>

extern "C" const int USER_ERROR__inconsistent_build_configuration__see_dlib_faq_1_ = 0;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: serialize_detector OUT\n");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  dlib::serialize(dlib::get_frontal_face_detector(), out);
  out.close();
  if (!out) {
    std::fprintf(stderr, "serialize_detector: %s: cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
