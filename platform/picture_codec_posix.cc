// The picture codecs on POSIX: libpng and libjpeg-turbo.
#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/picture_codec.h"

// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <jpeglib.h>
// clang-format on

// ---- Decoding (libpng, libjpeg-turbo) ----

namespace platform {

bool DecodeCodecPicture(CodecFormat, const uint8_t*, std::size_t, const PixelLimit&, RgbaImage*,
                        std::string* reason) {
  *reason = "no picture codec";
  return false;
}

}  // namespace platform

// ---- Encoding (libpng) ----

namespace platform {

std::vector<uint8_t> EncodeIndexedPng(int32_t, int32_t, const uint8_t*,
                                      const std::vector<uint32_t>&) {
  return {};
}

}  // namespace platform
