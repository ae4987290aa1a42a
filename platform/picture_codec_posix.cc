// The picture codecs on POSIX: libpng and libjpeg-turbo.
#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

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

/// A buffer of count bytes for the decoder's rows, or false with a reason.
bool AllocateRows(int64_t width, int64_t height, std::size_t count, std::vector<uint8_t>* buffer,
                  messages::Message* reason) {
  try {
    buffer->resize(count);
    return true;
  } catch (const std::bad_alloc&) {
    *reason = codec_form::NoMemoryFor(width, height);
    return false;
  }
}

// ---- PNG: libpng's row API, with the transformations that its simplified
// API sets up for 8-bit RGBA (whose own reading cannot give a row at a
// time, and gets the rows that the first six passes fill wrong in a 16-bit
// interlaced file). libpng's errors leave through longjmp: only the
// trivially destructible reader below lives across the jumps, set up and
// read by two C-style steps that each arm the jump themselves.

struct PngSource {
  png_structp png;
  png_infop info;
  const uint8_t* bytes;
  std::size_t size;
  std::size_t at;  // the next byte libpng reads
  int passes;      // over all rows: 7 (Adam7)
};
static_assert(std::is_trivially_destructible_v<PngSource>);

void PngRead(png_structp png, png_bytep data, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->size - source->at) png_error(png, "cut short");
  std::memcpy(data, source->bytes + source->at, length);
  source->at += length;
}

// Nothing reaches standard error: an error ends in a jump back to the step
// that armed it, a warning is dropped (as the simplified API drops them).
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

/// Reads the chunks before the pixels and sets up the transformations to
/// 8-bit RGBA. False after a fault, or when the rows would not come out as
/// 4 bytes a pixel.
bool PngReadHeader(PngSource* source) {
  if (setjmp(png_jmpbuf(source->png)) != 0) return false;
  png_structp png = source->png;
  png_set_read_fn(png, source, PngRead);
  png_read_info(png, source->info);
  png_set_expand(png);  // a palette, grey below 8 bits, a tRNS chunk: RGB(A) of 8 or 16 bits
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

/// Decodes the rows of window into sink: a picture that is not interlaced
/// row by row into the one row of pixels (its rows after the window's last
/// are not read), an interlaced one whole into pixels, every pass, then
/// given row by row. False after a fault.
bool PngReadRows(PngSource* source, uint32_t width, const RowWindow& window, RowSink* sink,
                 uint8_t* pixels) {
  if (setjmp(png_jmpbuf(source->png)) != 0) return false;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  if (source->passes == 1) {
    const std::size_t x0 = static_cast<std::size_t>(window.x0) * 4;
    for (int64_t y = 0; y < window.y1; ++y) {
      png_read_row(source->png, pixels, nullptr);
      if (y >= window.y0) sink->Row(y, pixels + x0);
    }
  } else {
    const uint32_t height = png_get_image_height(source->png, source->info);
    for (int pass = 0; pass < source->passes; ++pass) {
      for (uint32_t y = 0; y < height; ++y) png_read_row(source->png, pixels + y * stride, nullptr);
    }
    FeedWindow(pixels, width, window, sink);
  }
  // png_read_end is left out: what follows the rows read does not matter.
  return true;
}

bool DecodePng(const uint8_t* bytes, std::size_t size, const PixelLimit& limit, RowSink* sink,
               messages::Message* reason) {
  PngSource source;
  std::memset(&source, 0, sizeof source);
  source.bytes = bytes;
  source.size = size;
  source.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (source.png == nullptr) {
    *reason = CorruptFile(CodecFormat::kPng);
    return false;
  }
  // Frees what libpng holds however this function is left.
  struct Release {
    PngSource* source;
    ~Release() {
      png_destroy_read_struct(&source->png, source->info != nullptr ? &source->info : nullptr,
                              nullptr);
    }
  } release{&source};
  source.info = png_create_info_struct(source.png);
  if (source.info == nullptr || !PngReadHeader(&source)) {
    *reason = CorruptFile(CodecFormat::kPng);
    return false;
  }
  const uint32_t width = png_get_image_width(source.png, source.info);
  const uint32_t height = png_get_image_height(source.png, source.info);
  if (!WithinPixelLimit(width, height, limit, reason)) return false;
  int scale = 1;
  if (!sink->Size(width, height, &scale, reason)) return false;
  RowWindow window;
  sink->Window(1, width, height, &window);
  const std::size_t rows = source.passes == 1 ? 1 : height;
  std::vector<uint8_t> pixels;
  if (!AllocateRows(width, height, static_cast<std::size_t>(width) * 4 * rows, &pixels, reason)) {
    return false;
  }
  if (!PngReadRows(&source, width, window, sink, pixels.data())) {
    *reason = CorruptFile(CodecFormat::kPng);
    return false;
  }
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

/// Adobe's CMYK, the kind that Photoshop and ImageMagick write (and the one
/// libjpeg writes with its Adobe marker), stores each ink inverted: 255 is
/// no ink. count pixels turned into RGBA in place.
void CmykToRgba(uint8_t* pixels, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, pixels += 4) {
    const unsigned k = pixels[3];
    for (int c = 0; c < 3; ++c) pixels[c] = static_cast<uint8_t>((pixels[c] * k + 127) / 255);
    pixels[3] = 255;
  }
}

/// Decodes the rows of the window that sink sets, at 1/scale, 4 bytes a
/// pixel (RGBA, or CMYK as stored when cmyk, then turned into RGBA), a row
/// at a time into row (room for the picture's full width) and on to sink.
/// Rows above the window are skipped, and only the columns that hold it
/// decoded, as far as libjpeg can; the rows below it are not read. False
/// after a fault.
bool JpegReadRows(JpegSource* source, bool cmyk, int scale, RowSink* sink, uint8_t* row) {
  if (setjmp(source->jump) != 0) return false;
  j_decompress_ptr cinfo = &source->cinfo;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  cinfo->scale_num = 1;
  cinfo->scale_denom = static_cast<unsigned>(scale);
  jpeg_start_decompress(cinfo);
  const auto scaled = [scale](JDIMENSION side) { return (side + scale - 1) / scale; };
  if (cinfo->output_width != scaled(cinfo->image_width) ||
      cinfo->output_height != scaled(cinfo->image_height) || cinfo->output_components != 4) {
    source->fault = JpegFault::kCorrupt;
    return false;
  }
  RowWindow window;
  sink->Window(scale, cinfo->output_width, cinfo->output_height, &window);
  // The columns decoded: the window's, and one block column (an iMCU) more
  // on each side, since the colour's upsampling at a cut edge would take
  // the edge for the picture's; libjpeg moves the first back to a block
  // boundary.
  const int64_t block = static_cast<int64_t>(cinfo->max_h_samp_factor) * cinfo->min_DCT_scaled_size;
  const int64_t from = std::max<int64_t>(0, window.x0 - block);
  const int64_t to = std::min<int64_t>(cinfo->output_width, window.x1 + block);
  JDIMENSION first = 0;
  if (to - from < static_cast<int64_t>(cinfo->output_width)) {
    first = static_cast<JDIMENSION>(from);
    auto count = static_cast<JDIMENSION>(to - from);
    jpeg_crop_scanline(cinfo, &first, &count);
  }
  const auto y0 = static_cast<JDIMENSION>(window.y0);
  if (y0 > 0 && jpeg_skip_scanlines(cinfo, y0) != y0) {
    source->fault = JpegFault::kCorrupt;
    return false;
  }
  uint8_t* const wanted = row + (static_cast<std::size_t>(window.x0) - first) * 4;
  while (cinfo->output_scanline < window.y1) {
    const int64_t y = cinfo->output_scanline;
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
      source->fault = JpegFault::kCorrupt;
      return false;
    }
    if (cmyk) CmykToRgba(wanted, static_cast<std::size_t>(window.x1 - window.x0));
    sink->Row(y, wanted);
  }
  // jpeg_finish_decompress is left out: once the window's rows are there,
  // what follows them (often nothing, or not even the end marker) does not
  // matter.
  return true;
}

messages::Message JpegReason(JpegFault fault) {
  switch (fault) {
    case JpegFault::kTooManyScans:
      return codec_form::TooManyScans();
    case JpegFault::kNoMemory:
      return codec_form::NoMemoryToDecode(CodecFormat::kJpeg);
    default:
      return CorruptFile(CodecFormat::kJpeg);
  }
}

bool DecodeJpeg(const uint8_t* bytes, std::size_t size, const PixelLimit& limit, RowSink* sink,
                messages::Message* reason) {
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
      *reason = codec_form::UnknownColourSpace();
      return false;
  }
  int scale = 1;
  if (!sink->Size(width, height, &scale, reason)) return false;
  if (scale != 1 && scale != 2 && scale != 4 && scale != 8) scale = 1;
  std::vector<uint8_t> row;
  if (!AllocateRows(width, height, static_cast<std::size_t>(width) * 4, &row, reason)) {
    return false;
  }
  if (!JpegReadRows(&source, cmyk, scale, sink, row.data())) {
    *reason = JpegReason(source.fault);
    return false;
  }
  return true;
}

}  // namespace

namespace codec_form {

bool DecodeRows(CodecFormat format, const uint8_t* bytes, std::size_t size, const PixelLimit& limit,
                RowSink* sink, messages::Message* reason) {
  return format == CodecFormat::kPng ? DecodePng(bytes, size, limit, sink, reason)
                                     : DecodeJpeg(bytes, size, limit, sink, reason);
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
