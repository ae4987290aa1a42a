// The picture codecs' contract where both forms share it: the checks made
// before a codec sees the bytes, and the words of the reasons.
#include "platform/picture_codec.h"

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

bool DecodeCodecPicture(CodecFormat format, const uint8_t* bytes, std::size_t size,
                        const PixelLimit& limit, RgbaImage* image, std::string* reason) {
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
  return codec_form::Decode(format, bytes, size, limit, image, reason);
}

std::vector<uint8_t> EncodeIndexedPng(int32_t width, int32_t height, const uint8_t* indices,
                                      const std::vector<uint32_t>& palette) {
  if (!IsEncodableIndexed(width, height, indices, palette)) return {};
  return codec_form::EncodeIndexed(width, height, indices, palette);
}

}  // namespace platform
