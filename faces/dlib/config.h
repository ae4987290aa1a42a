// dlib's configuration for this project, put in the place of dlib's own
// dlib/config.h when the build is configured (faces/CMakeLists.txt): dlib's
// headers include it by that name, so no include path can come before it.
// Only the face detector is built: no BLAS, LAPACK, CUDA or FFTW, no PNG,
// JPEG, GIF or WebP files (the programs decode pictures themselves), no GUI.
// Its asserts are off in every build, so that every file that includes
// dlib agrees on them (dlib/test_for_odr_violations.h checks it at link
// time; faces/face_finder.cc gives the mark it asks for).
#ifndef MUG_DLIB_CONFIG_H_
#define MUG_DLIB_CONFIG_H_

#define DLIB_DISABLE_ASSERTS
#ifndef DLIB_NO_GUI_SUPPORT
#define DLIB_NO_GUI_SUPPORT
#endif

#endif  // MUG_DLIB_CONFIG_H_
