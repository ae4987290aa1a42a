// The picture codecs on POSIX: libpng and libjpeg-turbo.
#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "picture/png_chunks.h"
#include "platform/picture_codec.h"
#include "platform/picture_codec_forms.h"

// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <jpeglib.h>
// clang-format on

// jerror.h (the message codes) needs jpeglib.h before it.
#include <jerror.h>

#include <algorithm>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

// ---- Decoding (libpng, libjpeg-turbo) ----

namespace platform {
namespace {

using codec_form::CorruptFile;
using codec_form::kMaxJpegScans;

/// The pixel buffer of a picture of width x height, or false with a reason:
/// the caller's buffer, whose capacity is kept (a caller that decodes many
/// pictures into one image allocates and faults in no new pages for each),
/// and not zeroed (the decoders write every byte of it).
bool AllocatePixels(int64_t width, int64_t height, std::vector<uint8_t>* pixels,
                    std::string* reason) {
  try {
    pixels->resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    return true;
  } catch (const std::bad_alloc&) {
    *reason = codec_form::NoMemoryFor(width, height);
    return false;
  }
}

// ---- PNG, 16 bits a sample and interlaced: libpng's simplified API
// (1.6.39) gets the rows that the first six passes fill wrong in such a
// file, so it is read through the row API with the same transformations
// the simplified API sets up. libpng's errors leave through longjmp: only
// the trivially destructible reader below lives across the jumps, set up
// and read by two C-style steps that each arm the jump themselves.

struct WidePngSource {
  png_structp png;
  png_infop info;
  const uint8_t* bytes;
  std::size_t size;
  std::size_t at;  // the next byte libpng reads
  int passes;      // over all rows: 7 (Adam7)
};
static_assert(std::is_trivially_destructible_v<WidePngSource>);

void WidePngRead(png_structp png, png_bytep data, png_size_t length) {
  auto* source = static_cast<WidePngSource*>(png_get_io_ptr(png));
  if (length > source->size - source->at) png_error(png, "cut short");
  std::memcpy(data, source->bytes + source->at, length);
  source->at += length;
}

// Nothing reaches standard error: an error ends in a jump back to the step
// that armed it, a warning is dropped (as the simplified API drops them).
void WidePngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void WidePngWarning(png_structp, png_const_charp) {}

/// Reads the chunks before the pixels and sets up the transformations to
/// 8-bit RGBA. False after a fault, or when the rows would not come out as
/// 4 bytes a pixel.
bool WidePngReadHeader(WidePngSource* source) {
  if (setjmp(png_jmpbuf(source->png)) != 0) return false;
  png_structp png = source->png;
  png_set_read_fn(png, source, WidePngRead);
  png_read_info(png, source->info);
  png_set_expand(png);  // a tRNS chunk becomes an alpha channel
  png_set_gray_to_rgb(png);
  // As the simplified API with PNG_IMAGE_FLAG_16BIT_sRGB: a file without
  // gAMA or sRGB chunk holds sRGB values; one whose gAMA chunk says
  // otherwise is corrected to sRGB.
  png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
  png_set_scale_16(png);  // v x 255 / 65535, rounded
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  source->passes = png_set_interlace_handling(png);
  png_read_update_info(png, source->info);
  return png_get_rowbytes(png, source->info) ==
         static_cast<std::size_t>(png_get_image_width(png, source->info)) * 4;
}

/// Decodes every pass of the picture, height rows of 4 bytes a pixel, into
/// pixels. False after a fault.
bool WidePngReadPixels(WidePngSource* source, uint32_t width, uint32_t height, uint8_t* pixels) {
  if (setjmp(png_jmpbuf(source->png)) != 0) return false;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (int pass = 0; pass < source->passes; ++pass) {
    for (uint32_t y = 0; y < height; ++y) png_read_row(source->png, pixels + y * stride, nullptr);
  }
  // png_read_end is left out: what follows the last row does not matter.
  return true;
}

bool DecodeWideInterlacedPng(const uint8_t* bytes, std::size_t size, const PixelLimit& limit,
                             RgbaImage* image, std::string* reason) {
  WidePngSource source;
  std::memset(&source, 0, sizeof source);
  source.bytes = bytes;
  source.size = size;
  source.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, WidePngError, WidePngWarning);
  if (source.png == nullptr) {
    *reason = CorruptFile(CodecFormat::kPng);
    return false;
  }
  // Frees what libpng holds however this function is left.
  struct Release {
    WidePngSource* source;
    ~Release() {
      png_destroy_read_struct(&source->png, source->info != nullptr ? &source->info : nullptr,
                              nullptr);
    }
  } release{&source};
  source.info = png_create_info_struct(source.png);
  if (source.info == nullptr || !WidePngReadHeader(&source)) {
    *reason = CorruptFile(CodecFormat::kPng);
    return false;
  }
  const uint32_t width = png_get_image_width(source.png, source.info);
  const uint32_t height = png_get_image_height(source.png, source.info);
  if (!WithinPixelLimit(width, height, limit, reason)) return false;
  std::vector<uint8_t>& pixels = image->rgba;
  if (!AllocatePixels(width, height, &pixels, reason)) return false;
  if (!WidePngReadPixels(&source, width, height, pixels.data())) {
    pixels.clear();
    *reason = CorruptFile(CodecFormat::kPng);
    return false;
  }
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  return true;
}

// ---- PNG: libpng's simplified API, which keeps its setjmp to itself and
// records its errors and warnings in the png_image instead of printing them.

/// Whether a PNG file whose IHDR chunk libpng has accepted holds 16 bits a
/// sample, interlaced (Adam7).
bool WideAndInterlaced(const uint8_t* bytes, std::size_t size) {
  const PngHeader header = ReadPngHeader(bytes, size, /*chunks=*/false);
  return header.sized && header.bit_depth == 16 && header.interlace == 1;
}

bool DecodePng(const uint8_t* bytes, std::size_t size, const PixelLimit& limit, RgbaImage* image,
               std::string* reason) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  // Frees what libpng holds however this function is left; harmless after
  // png_image_finish_read, which frees it itself.
  struct Release {
    png_image* png;
    ~Release() { png_image_free(png); }
  } release{&png};

  if (!png_image_begin_read_from_memory(&png, bytes, size)) {
    *reason = CorruptFile(CodecFormat::kPng);
    return false;
  }
  if (!WithinPixelLimit(png.width, png.height, limit, reason)) return false;
  if (WideAndInterlaced(bytes, size))
    return DecodeWideInterlacedPng(bytes, size, limit, image, reason);

  png.format = PNG_FORMAT_RGBA;
  // A 16-bit file without gAMA or sRGB chunk holds sRGB values like an
  // 8-bit one (libpng would otherwise take them as linear light).
  png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  std::vector<uint8_t>& pixels = image->rgba;
  if (!AllocatePixels(png.width, png.height, &pixels, reason)) return false;
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
    pixels.clear();
    *reason = CorruptFile(CodecFormat::kPng);
    return false;
  }
  image->width = static_cast<int32_t>(png.width);
  image->height = static_cast<int32_t>(png.height);
  return true;
}

// ---- JPEG: libjpeg-turbo, whose errors leave through longjmp. Only plain
// C objects live across the jumps: the decoder's whole state is one
// trivially destructible struct, set up and read by two C-style steps that
// each arm the jump themselves; the C++ objects stay with their caller.

enum class JpegFault { kNone, kCorrupt, kTooManyScans, kNoMemory };

struct JpegSource {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  JpegFault fault;
};
static_assert(std::is_trivially_destructible_v<JpegSource>);

[[noreturn]] void JpegFail(j_common_ptr cinfo, JpegFault fault) {
  auto* source = static_cast<JpegSource*>(cinfo->client_data);
  source->fault = fault;
  std::longjmp(source->jump, 1);
}

void JpegErrorExit(j_common_ptr cinfo) {
  JpegFail(cinfo,
           cinfo->err->msg_code == JERR_OUT_OF_MEMORY ? JpegFault::kNoMemory : JpegFault::kCorrupt);
}

/// Nothing reaches standard error. A warning about lost picture data (cut
/// short, a bad entropy code, a broken restart) refuses the file, rather
/// than let libjpeg fill the rest with grey; a warning about a detail of a
/// header does not.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  switch (cinfo->err->msg_code) {
    case JWRN_ADOBE_XFORM:
    case JWRN_BOGUS_ICC:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_JFIF_MAJOR:
      return;
    default:
      JpegFail(cinfo, JpegFault::kCorrupt);
  }
}

void JpegOutputMessage(j_common_ptr) {}

void JpegProgress(j_common_ptr cinfo) {
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
    JpegFail(cinfo, JpegFault::kTooManyScans);
  }
}

/// Reads the file's header into source->cinfo. False after a fault.
bool JpegReadHeader(JpegSource* source, const uint8_t* bytes, std::size_t size) {
  if (setjmp(source->jump) != 0) return false;
  jpeg_create_decompress(&source->cinfo);
  source->cinfo.progress = &source->progress;
  jpeg_mem_src(&source->cinfo, bytes, static_cast<unsigned long>(size));
  jpeg_read_header(&source->cinfo, TRUE);
  return true;
}

/// Decodes the whole picture, 4 bytes a pixel (RGBA, or CMYK as stored when
/// cmyk), into pixels. False after a fault.
bool JpegReadPixels(JpegSource* source, bool cmyk, uint8_t* pixels) {
  if (setjmp(source->jump) != 0) return false;
  j_decompress_ptr cinfo = &source->cinfo;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(cinfo);
  // The pixels were allocated for the header's size, 4 bytes each.
  if (cinfo->output_width != cinfo->image_width || cinfo->output_height != cinfo->image_height ||
      cinfo->output_components != 4) {
    source->fault = JpegFault::kCorrupt;
    return false;
  }
  const std::size_t stride = static_cast<std::size_t>(cinfo->output_width) * 4;
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = pixels + cinfo->output_scanline * stride;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  // jpeg_finish_decompress is left out: once every row is there, what
  // follows the last scan (often nothing, or not even the end marker) does
  // not matter.
  return true;
}

/// Adobe's CMYK, the kind that Photoshop and ImageMagick write (and the one
/// libjpeg writes with its Adobe marker), stores each ink inverted: 255 is
/// no ink. Turned into RGBA in place.
void CmykToRgba(uint8_t* pixels, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, pixels += 4) {
    const unsigned k = pixels[3];
    for (int c = 0; c < 3; ++c) pixels[c] = static_cast<uint8_t>((pixels[c] * k + 127) / 255);
    pixels[3] = 255;
  }
}

std::string JpegReason(JpegFault fault) {
  switch (fault) {
    case JpegFault::kTooManyScans:
      return codec_form::TooManyScans();
    case JpegFault::kNoMemory:
      return "not enough memory to decode the JPEG file";
    default:
      return CorruptFile(CodecFormat::kJpeg);
  }
}

bool DecodeJpeg(const uint8_t* bytes, std::size_t size, const PixelLimit& limit, RgbaImage* image,
                std::string* reason) {
  JpegSource source;
  std::memset(&source, 0, sizeof source);
  source.cinfo.err = jpeg_std_error(&source.errors);
  source.errors.error_exit = JpegErrorExit;
  source.errors.emit_message = JpegEmitMessage;
  source.errors.output_message = JpegOutputMessage;
  source.progress.progress_monitor = JpegProgress;
  source.cinfo.client_data = &source;
  // Frees what libjpeg holds however this function is left; also after a
  // fault, and harmless before jpeg_create_decompress has run.
  struct Release {
    jpeg_decompress_struct* cinfo;
    ~Release() { jpeg_destroy_decompress(cinfo); }
  } release{&source.cinfo};

  if (!JpegReadHeader(&source, bytes, size)) {
    *reason = JpegReason(source.fault);
    return false;
  }
  const int64_t width = source.cinfo.image_width, height = source.cinfo.image_height;
  if (!WithinPixelLimit(width, height, limit, reason)) return false;
  bool cmyk = false;
  switch (source.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_RGB:
    case JCS_YCbCr:
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      cmyk = true;
      break;
    default:
      *reason = "JPEG file in an unknown colour space";
      return false;
  }
  std::vector<uint8_t>& pixels = image->rgba;
  if (!AllocatePixels(width, height, &pixels, reason)) return false;
  if (!JpegReadPixels(&source, cmyk, pixels.data())) {
    pixels.clear();
    *reason = JpegReason(source.fault);
    return false;
  }
  if (cmyk) CmykToRgba(pixels.data(), pixels.size() / 4);
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  return true;
}

}  // namespace

namespace codec_form {

bool Decode(CodecFormat format, const uint8_t* bytes, std::size_t size, const PixelLimit& limit,
            RgbaImage* image, std::string* reason) {
  return format == CodecFormat::kPng ? DecodePng(bytes, size, limit, image, reason)
                                     : DecodeJpeg(bytes, size, limit, image, reason);
}

}  // namespace codec_form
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

namespace codec_form {

std::vector<uint8_t> EncodeIndexed(int32_t width, int32_t height, const uint8_t* indices,
                                   const std::vector<uint32_t>& palette) {
  std::vector<uint8_t> file;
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
  file.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) / 8 + 1024);
  const bool written =
      info != nullptr && WriteIndexedPng(png, info, width, height, indices, colours,
                                         static_cast<int>(palette.size()), &file);
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  if (!written) file.clear();
  return file;
}

}  // namespace codec_form
}  // namespace platform
