#include "faces/embedded_models.h"

// MUG_DETECTOR_MODEL and MUG_LANDMARK_MODEL are the files' paths, as string
// literals (faces/CMakeLists.txt). Each file lies in the read-only data,
// between a label before it and one after it.
#if defined(__ELF__)
#define MUG_MODEL_SECTION ".section .rodata\n"
#else
#define MUG_MODEL_SECTION ".section .rdata,\"dr\"\n"
#endif

#define MUG_EMBED(name, path)          \
  asm(MUG_MODEL_SECTION                \
      ".balign 16\n"                   \
      ".globl " #name "_begin\n" #name \
      "_begin:\n"                      \
      ".incbin \"" path                \
      "\"\n"                           \
      ".globl " #name "_end\n" #name   \
      "_end:\n"                        \
      ".byte 0\n"                      \
      ".text\n")

MUG_EMBED(mug_detector_model, MUG_DETECTOR_MODEL);
MUG_EMBED(mug_landmark_model, MUG_LANDMARK_MODEL);

extern "C" const uint8_t mug_detector_model_begin[], mug_detector_model_end[];
extern "C" const uint8_t mug_landmark_model_begin[], mug_landmark_model_end[];

namespace faces {

ModelBytes DetectorModel() {
  return {mug_detector_model_begin,
          static_cast<std::size_t>(mug_detector_model_end - mug_detector_model_begin)};
}

ModelBytes LandmarkModel() {
  return {mug_landmark_model_begin,
          static_cast<std::size_t>(mug_landmark_model_end - mug_landmark_model_begin)};
}

}  // namespace faces
