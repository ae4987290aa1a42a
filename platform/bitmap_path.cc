// The bitmap path's one portable form, for every platform but Windows (the
// POSIX one and the in-memory one of the fuzz targets): the C library's
// formatting, which writes the template's "%04d" as Windows's wsprintfA
// does, and cuts the text to the buffer.
#include <cstdio>

#include "platform/platform.h"

namespace platform {

void FormatBitmapPath(char* buffer, std::size_t buffer_size, const char* path_template,
                      int32_t face_number) {
  std::snprintf(buffer, buffer_size, path_template, static_cast<int>(face_number));
}

}  // namespace platform
