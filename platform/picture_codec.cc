// The picture codecs' contract where both forms share it: the checks made
// before a codec sees the bytes, and the words of the reasons.
#include "platform/picture_codec.h"

#include <cstring>
#include <new>

#include "formats/jpeg_segments.h"
#include "formats/png_chunks.h"
#include "messages/message_codes.h"
#include "platform/picture_codec_forms.h"

namespace platform {

namespace {

const char* NameOf(CodecFormat format) { return format == CodecFormat::kPng ? "PNG" : "JPEG"; }

}  // namespace

namespace codec_form {

messages::Message CorruptFile(CodecFormat format) {
  return msg::picture_corrupt_file(NameOf(format));
}

messages::Message TooManyScans() { return msg::picture_jpeg_scans(kMaxJpegScans); }

messages::Message NoMemoryFor(int64_t width, int64_t height) {
  return msg::picture_no_memory_for(width, height);
}

messages::Message NoMemoryToDecode(CodecFormat format) {
  return msg::picture_no_memory_decode(NameOf(format));
}

messages::Message UnknownColourSpace() { return msg::picture_jpeg_colour_space(); }

messages::Message NoImagingComponent() { return msg::picture_no_wic(); }

}  // namespace codec_form

bool WithinPixelLimit(int64_t width, int64_t height, const PixelLimit& limit,
                      messages::Message* reason) {
  if (width > limit.max_side || height > limit.max_side) {
    *reason = msg::picture_larger_than_sides(width, height, limit.max_side);
    return false;
  }
  // Each side is at most max_side here, so the product cannot overflow for
  // any side limit below 2^31.
  if (width * height > limit.max_pixels) {
    *reason = msg::picture_larger_than_pixels(width, height, limit.max_pixels);
    return false;
  }
  return true;
}

bool DecodeCodecRows(CodecFormat format, const uint8_t* bytes, std::size_t size,
                     const PixelLimit& limit, RowSink* sink, messages::Message* reason) {
  if (size == 0) {
    *reason = msg::picture_empty_file();
    return false;
  }
  const bool starts_right =
      format == CodecFormat::kPng ? StartsLikePng(bytes, size) : StartsLikeJpeg(bytes, size);
  if (!starts_right) {
    *reason = msg::picture_not_format(NameOf(format));
    return false;
  }
  return codec_form::DecodeRows(format, bytes, size, limit, sink, reason);
}

namespace {

/// The whole picture at full size, into an RgbaImage whose buffer keeps its
/// capacity (a caller that decodes many pictures into one image allocates
/// and faults in no new pages for each) and is not zeroed (every row is
/// written).
/// Keeps the rows of the whole picture at the scale asked. At full size
/// the picture's memory is taken when its size is known, before a row is
/// decoded; at a reduced scale, when the decoder has said the size at it.
class WholePicture final : public RowSink {
 public:
  WholePicture(int scale, RgbaImage* image) : scale_(scale), image_(image) {}

  bool Size(int64_t width, int64_t height, int* scale, messages::Message* reason) override {
    full_width = width, full_height = height;
    *scale = scale_;
    if (scale_ != 1) return true;
    if (!Allocate(width, height)) {
      *reason = codec_form::NoMemoryFor(width, height);
      return false;
    }
    return true;
  }
  void Window(int scale, int64_t width, int64_t height, RowWindow* window) override {
    given = scale;
    // (A sink may not throw: a decoder calls it between the codec's calls.)
    if (scale_ != 1 && !Allocate(width, height)) no_memory = true;
    *window = RowWindow{0, width, 0, height};
  }
  void Row(int64_t y, const uint8_t* rgba) override {
    if (no_memory) return;
    const std::size_t stride = static_cast<std::size_t>(image_->width) * 4;
    std::memcpy(image_->rgba.data() + static_cast<std::size_t>(y) * stride, rgba, stride);
  }

  int64_t full_width = 0, full_height = 0;
  int given = 1;
  bool no_memory = false;

 private:
  bool Allocate(int64_t width, int64_t height) {
    try {
      image_->rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    } catch (const std::bad_alloc&) {
      return false;
    }
    image_->width = static_cast<int32_t>(width);
    image_->height = static_cast<int32_t>(height);
    return true;
  }

  int scale_;
  RgbaImage* image_;
};

}  // namespace

bool DecodeCodecPictureAtScale(CodecFormat format, const uint8_t* bytes, std::size_t size,
                               const PixelLimit& limit, int scale, RgbaImage* image,
                               ScaledPicture* picture, messages::Message* reason) {
  WholePicture whole(scale, image);
  bool ok = DecodeCodecRows(format, bytes, size, limit, &whole, reason);
  if (ok && whole.no_memory) {
    *reason = codec_form::NoMemoryFor(image->width, image->height);
    ok = false;
  }
  if (!ok) {
    image->width = 0;
    image->height = 0;
    image->rgba.clear();
    return false;
  }
  if (picture != nullptr)
    *picture = ScaledPicture{whole.given, whole.full_width, whole.full_height};
  return true;
}

bool DecodeCodecPicture(CodecFormat format, const uint8_t* bytes, std::size_t size,
                        const PixelLimit& limit, RgbaImage* image, messages::Message* reason) {
  return DecodeCodecPictureAtScale(format, bytes, size, limit, 1, image, nullptr, reason);
}

std::vector<uint8_t> EncodeIndexedPng(int32_t width, int32_t height, const uint8_t* indices,
                                      const std::vector<uint32_t>& palette) {
  if (!IsEncodableIndexed(width, height, indices, palette)) return {};
  return codec_form::EncodeIndexed(width, height, indices, palette);
}

}  // namespace platform
