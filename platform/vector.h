// Whether the vector forms of the pixel loops are built. They use SSE2,
// which every x86-64 processor has; elsewhere, and in a build with
// MUG_SCALAR defined (CMake: -DMUG_VECTOR=OFF, the "scalar" preset), the
// scalar forms are built instead, so that they are compiled and tested too.
// Every loop that has a vector form tests this one macro.
#pragma once

#if !defined(MUG_SCALAR) && (defined(__SSE2__) || defined(_M_X64))
#define MUG_SSE2 1
#include <emmintrin.h>
#else
#define MUG_SSE2 0
#endif
