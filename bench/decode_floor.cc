// The floor of converting big photos: each file read whole and decoded
// fully, at full size, by libjpeg-turbo or libpng into 8-bit RGBA, one
// row at a time, and nothing else. The benchmark runs it over the same
// pictures as mugconvert, in one process.
//
//   mugbench_decode_floor FILE...
//
// Prints the number of pixels decoded; exit status 1 when a file fails.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

namespace {

bool ReadFile(const char* path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// libjpeg's default error handler ends the program, as a floor may.
long long DecodeJpeg(const std::vector<uint8_t>& file) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  std::vector<uint8_t> row(static_cast<std::size_t>(cinfo.output_width) * 4);
  JSAMPROW rows[1] = {row.data()};
  while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, 1);
  const long long pixels = static_cast<long long>(cinfo.output_width) * cinfo.output_height;
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return pixels;
}

long long DecodePng(const std::vector<uint8_t>& file) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) return -1;
  struct Source {
    const std::vector<uint8_t>* file;
    std::size_t at;
  } source{&file, 0};
  png_set_read_fn(png, &source, [](png_structp p, png_bytep data, png_size_t length) {
    auto* s = static_cast<Source*>(png_get_io_ptr(p));
    if (length > s->file->size() - s->at) png_error(p, "cut short");
    std::memcpy(data, s->file->data() + s->at, length);
    s->at += length;
  });
  png_read_info(png, info);
  png_set_expand(png);
  png_set_gray_to_rgb(png);
  png_set_scale_16(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  std::vector<uint8_t> rows(static_cast<std::size_t>(width) * 4 * (passes > 1 ? height : 1));
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, rows.data() + (passes > 1 ? y * width * 4 : 0), nullptr);
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return static_cast<long long>(width) * height;
}

}  // namespace

int main(int argc, char** argv) {
  long long pixels = 0;
  std::vector<uint8_t> file;
  for (int i = 1; i < argc; ++i) {
    if (!ReadFile(argv[i], &file) || file.size() < 8) {
      std::fprintf(stderr, "mugbench_decode_floor: %s: cannot be read\n", argv[i]);
      return 1;
    }
    const long long decoded = file[0] == 0x89 ? DecodePng(file) : DecodeJpeg(file);
    if (decoded < 0) {
      std::fprintf(stderr, "mugbench_decode_floor: %s: cannot be decoded\n", argv[i]);
      return 1;
    }
    pixels += decoded;
  }
  std::printf("%lld pixels\n", pixels);
  return 0;
}
