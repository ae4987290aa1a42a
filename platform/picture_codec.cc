// The picture codecs' contract where both forms share it: the checks made
// before a codec sees the bytes, and the words of the reasons.
#include "platform/picture_codec.h"

#include <cstring>
#include <new>

#include "picture/jpeg_segments.h"
#include "picture/png_chunks.h"
#include "platform/picture_codec_forms.h"

namespace platform {

namespace {

const char* NameOf(CodecFormat format) { return format == CodecFormat::kPng ? "PNG" : "JPEG"; }

}  // namespace

namespace codec_form {

std::string CorruptFile(CodecFormat format) {
  return std::string("truncated or corrupt ") + NameOf(format) + " file";
}

std::string TooManyScans() {
  return "progressive JPEG file with more than " + std::to_string(kMaxJpegScans) + " scans";
}

std::string NoMemoryFor(int64_t width, int64_t height) {
  return "not enough memory for a picture of " + std::to_string(width) + " x " +
         std::to_string(height) + " pixels";
}

}  // namespace codec_form

bool DecodeCodecRows(CodecFormat format, const uint8_t* bytes, std::size_t size,
                     const PixelLimit& limit, RowSink* sink, std::string* reason) {
  if (size == 0) {
    *reason = "empty file";
    return false;
  }
  const bool starts_right =
      format == CodecFormat::kPng ? StartsLikePng(bytes, size) : StartsLikeJpeg(bytes, size);
  if (!starts_right) {
    *reason = std::string("not a ") + NameOf(format) + " file";
    return false;
  }
  return codec_form::DecodeRows(format, bytes, size, limit, sink, reason);
}

namespace {

/// The whole picture at full size, into an RgbaImage whose buffer keeps its
/// capacity (a caller that decodes many pictures into one image allocates
/// and faults in no new pages for each) and is not zeroed (every row is
/// written).
class WholePicture final : public RowSink {
 public:
  explicit WholePicture(RgbaImage* image) : image_(image) {}

  bool Size(int64_t width, int64_t height, int* scale, std::string* reason) override {
    *scale = 1;
    try {
      image_->rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    } catch (const std::bad_alloc&) {
      *reason = codec_form::NoMemoryFor(width, height);
      return false;
    }
    image_->width = static_cast<int32_t>(width);
    image_->height = static_cast<int32_t>(height);
    return true;
  }
  void Window(int, int64_t width, int64_t height, RowWindow* window) override {
    *window = RowWindow{0, width, 0, height};
  }
  void Row(int64_t y, const uint8_t* rgba) override {
    const std::size_t stride = static_cast<std::size_t>(image_->width) * 4;
    std::memcpy(image_->rgba.data() + static_cast<std::size_t>(y) * stride, rgba, stride);
  }

 private:
  RgbaImage* image_;
};

}  // namespace

bool DecodeCodecPicture(CodecFormat format, const uint8_t* bytes, std::size_t size,
                        const PixelLimit& limit, RgbaImage* image, std::string* reason) {
  WholePicture whole(image);
  if (DecodeCodecRows(format, bytes, size, limit, &whole, reason)) return true;
  image->width = 0;
  image->height = 0;
  image->rgba.clear();
  return false;
}

std::vector<uint8_t> EncodeIndexedPng(int32_t width, int32_t height, const uint8_t* indices,
                                      const std::vector<uint32_t>& palette) {
  if (!IsEncodableIndexed(width, height, indices, palette)) return {};
  return codec_form::EncodeIndexed(width, height, indices, palette);
}

}  // namespace platform
