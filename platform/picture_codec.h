// The system's picture codecs, behind one small interface: PNG and JPEG
// files decoded into RGBA pixels, and palette PNG files encoded. The POSIX
// form (picture_codec_posix.cc) uses libpng and libjpeg-turbo, the Win32
// form (picture_codec_win32.cc) the Windows Imaging Component. Nothing else
// sees a codec's types; everything here works on memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "messages/messages.h"

namespace platform {

/// 8-bit RGBA pixels with straight (not premultiplied) alpha, top row
/// first, 4 bytes a pixel, rows without padding: width x height x 4 bytes.
struct RgbaImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
};

/// The largest picture that is decoded. A larger one is refused from its
/// header, before its pixels are allocated.
struct PixelLimit {
  int64_t max_side = 16384;          // width and height, each
  int64_t max_pixels = 100'000'000;  // width x height
};

/// True when a picture of width x height pixels (each at least 1) may be
/// decoded under limit; otherwise false with the reason every decoder
/// gives: "picture of 20000 x 100 pixels is larger than 16384 x 16384",
/// "picture of 12000 x 12000 pixels is larger than 100000000 pixels".
bool WithinPixelLimit(int64_t width, int64_t height, const PixelLimit& limit,
                      messages::Message* reason);

enum class CodecFormat { kPng, kJpeg };

/// The rows and columns of a decoded picture that a RowSink wants, in the
/// pixels of the scale decoded: [x0, x1) x [y0, y1), not empty.
struct RowWindow {
  int64_t x0 = 0;
  int64_t x1 = 0;
  int64_t y0 = 0;
  int64_t y1 = 0;
};

/// Where a decoder puts a picture's pixels, a row at a time, top row
/// first, so that no caller needs the whole picture at once. A decoder
/// calls Size once, then Window once, then Row for each row of the window
/// in order, and stops after the window's last row (what follows it in the
/// file is not read). None of them may throw.
class RowSink {
 public:
  /// The picture's size as stored (each side at least 1, within the
  /// limit). The sink sets the scale it wants it decoded at: 1, 2, 4 or 8
  /// (each side divided by it, rounded up; only JPEG files can be). False,
  /// with a reason, to stop without decoding.
  virtual bool Size(int64_t width, int64_t height, int* scale, messages::Message* reason) = 0;
  /// The scale the decoder gives (the one asked for, or 1 where it cannot
  /// scale) and the picture's size at it, ceil(width / scale) x
  /// ceil(height / scale): the sink sets the window it wants, inside it.
  virtual void Window(int scale, int64_t width, int64_t height, RowWindow* window) = 0;
  /// Row y of the window: its pixels x0 to x1 - 1, RGBA as in RgbaImage.
  virtual void Row(int64_t y, const uint8_t* rgba) = 0;

 protected:
  ~RowSink() = default;
};

/// Gives sink the rows of window from pixels held whole: width pixels a
/// row, RGBA, the rows one after the other from the picture's top row.
inline void FeedWindow(const uint8_t* rgba, int64_t width, const RowWindow& window, RowSink* sink) {
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (int64_t y = window.y0; y < window.y1; ++y) {
    sink->Row(
        y, rgba + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(window.x0) * 4);
  }
}

/// Decodes a PNG or JPEG file held in memory into sink, as DecodeCodecPicture
/// does (the same pixels, checks and reasons), a row at a time. A PNG file
/// is read row by row (an interlaced one whole, since its passes need it);
/// a baseline JPEG file at the scale asked, from the window's first row to
/// its last and, where the decoder allows it, only the columns that hold
/// the window. Returns false with a reason on a fault in what was read.
bool DecodeCodecRows(CodecFormat format, const uint8_t* bytes, std::size_t size,
                     const PixelLimit& limit, RowSink* sink, messages::Message* reason);

/// Decodes a whole PNG or JPEG file held in memory into image. PNG: every
/// colour type and bit depth (16-bit samples are reduced to 8), palette and
/// transparency, interlaced. JPEG: baseline and progressive, greyscale and
/// colour; the pixels as stored (the Exif orientation is the caller's).
/// CMYK and YCCK JPEG files are converted (as Adobe's inverted CMYK).
/// Returns false, with a reason (a message of the catalogue, whose English
/// is one line in lower case and no full stop: "empty file", "not a PNG
/// file", "truncated or corrupt PNG file", "picture of 20000 x 100 pixels
/// is larger than 16384 x 16384", "picture of 12000 x 12000 pixels is
/// larger than 100000000 pixels"), on any fault;
/// a picture over limit is refused from its header, before its pixels are
/// allocated.
bool DecodeCodecPicture(CodecFormat format, const uint8_t* bytes, std::size_t size,
                        const PixelLimit& limit, RgbaImage* image, messages::Message* reason);

/// What DecodeCodecPictureAtScale gives besides the pixels: the scale the
/// decoder gave (1 for a PNG file), and the picture's size as stored.
struct ScaledPicture {
  int scale = 1;
  int64_t width = 0;
  int64_t height = 0;
};

/// DecodeCodecPicture of a JPEG file at 1/scale (1, 2, 4 or 8; the decoder
/// may give less), or of a PNG file at full size: the same pixels that
/// DecodeCodecRows gives a sink at that scale, the same checks and reasons.
/// At a reduced scale the picture's memory is taken only once the decoder
/// has said its size, so that a failed allocation is told after the
/// decode. picture (may be nullptr) gets the scale given and the stored size.
bool DecodeCodecPictureAtScale(CodecFormat format, const uint8_t* bytes, std::size_t size,
                               const PixelLimit& limit, int scale, RgbaImage* image,
                               ScaledPicture* picture, messages::Message* reason);

/// Whether EncodeIndexedPng can encode these: a size of at least 1 x 1, a
/// palette of 1 to 256 colours, and every index below its size. The same on
/// every form.
inline bool IsEncodableIndexed(int32_t width, int32_t height, const uint8_t* indices,
                               const std::vector<uint32_t>& palette) {
  if (width <= 0 || height <= 0 || indices == nullptr || palette.empty() || palette.size() > 256) {
    return false;
  }
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < count; ++i) {
    if (indices[i] >= palette.size()) return false;
  }
  return true;
}

/// The PNG file of an 8-bit palette picture: width x height indices, top
/// row first, one byte a pixel, each below palette.size(); palette holds at
/// most 256 colours as 0xRRGGBB. Returns an empty vector when it cannot be
/// encoded.
std::vector<uint8_t> EncodeIndexedPng(int32_t width, int32_t height, const uint8_t* indices,
                                      const std::vector<uint32_t>& palette);

}  // namespace platform
