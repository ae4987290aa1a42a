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

#include <zlib.h>  // the compression strategy's name

namespace platform {
namespace {

void AppendToFile(png_structp png, png_bytep data, png_size_t size) {
  auto* file = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  file->insert(file->end(), data, data + size);
}

void NoFlush(png_structp) {}

// libpng's errors end in a jump back to WriteIndexedPng; its warnings are
// of no use to anyone here.
void JumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

// Writes the whole file through png and info. Returns false when libpng
// gives up. Nothing here owns memory, so the jump skips no destructor.
bool WriteIndexedPng(png_structp png, png_infop info, int32_t width, int32_t height,
                     const uint8_t* indices, const png_color* colours, int colour_count,
                     std::vector<uint8_t>* file) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, file, AppendToFile, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, colour_count);
  // No filter: a palette picture's indices are no samples whose
  // differences would be small, and choosing a filter row by row costs
  // more than it saves. Run-length matching suits areas of flat colour
  // and is several times faster than the full search.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y) {
    png_write_row(png, indices + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeIndexedPng(int32_t width, int32_t height, const uint8_t* indices,
                                      const std::vector<uint32_t>& palette) {
  std::vector<uint8_t> file;
  if (width <= 0 || height <= 0 || indices == nullptr || palette.empty() || palette.size() > 256) {
    return file;
  }
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < count; ++i) {
    if (indices[i] >= palette.size()) return file;
  }
  png_color colours[256];
  for (std::size_t i = 0; i < palette.size(); ++i) {
    colours[i].red = static_cast<png_byte>(palette[i] >> 16);
    colours[i].green = static_cast<png_byte>(palette[i] >> 8);
    colours[i].blue = static_cast<png_byte>(palette[i]);
  }
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
  if (png == nullptr) return file;
  png_infop info = png_create_info_struct(png);
  // A flat picture shrinks to a small part of its indices; this spares
  // most of the growing.
  file.reserve(count / 8 + 1024);
  const bool written =
      info != nullptr && WriteIndexedPng(png, info, width, height, indices, colours,
                                         static_cast<int>(palette.size()), &file);
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  if (!written) file.clear();
  return file;
}

}  // namespace platform
