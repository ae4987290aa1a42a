// The one translation unit that compiles the resampler (stb_image_resize,
// from Debian's libstb-dev). It is the library's own code, kept apart from
// ours so that builds can treat it as the library it is.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
