#include "picture/picture_file.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "messages/message_codes.h"
#include "picture/bmp_reader.h"
#include "picture/exact_math.h"
#include "picture/face_frame.h"
#include "picture/face_picture.h"
#include "picture/fit.h"
#include "picture/orientation.h"
#include "picture/turned_read.h"

namespace {

// Every format but PNG comes out as JPEG here, so callers test ByCodec first.
platform::CodecFormat CodecOf(PictureFormat format) {
  return format == PictureFormat::kPng ? platform::CodecFormat::kPng : platform::CodecFormat::kJpeg;
}

bool ByCodec(PictureFormat format) {
  return format == PictureFormat::kPng || format == PictureFormat::kJpeg;
}

/// Takes the size a decoder reads from the file's header, and stops it.
class SizeSink final : public platform::RowSink {
 public:
  bool Size(int64_t width, int64_t height, int*, messages::Message*) override {
    width_ = width, height_ = height;
    stopped_ = true;
    return false;
  }
  void Window(int, int64_t, int64_t, platform::RowWindow*) override {}
  void Row(int64_t, const uint8_t*) override {}
  int64_t width_ = 0, height_ = 0;
  bool stopped_ = false;  // by Size, once it has the size
};

// Only the eight opaque colours whose channels are each 0 or 255 pass.
bool IsBankColour(const uint8_t* rgba) {
  return rgba[3] == 255 && (rgba[0] == 0 || rgba[0] == 255) && (rgba[1] == 0 || rgba[1] == 255) &&
         (rgba[2] == 0 || rgba[2] == 255);
}

/// Averages the rows it is given into a grey picture of blocks of step x
/// step pixels, as stored; notes whether every pixel is a bank colour.
class GreySink final : public platform::RowSink {
 public:
  GreySink(int scale, int64_t max_side) : scale_(scale), max_side_(max_side) {}

  bool Size(int64_t, int64_t, int* scale, messages::Message*) override {
    *scale = scale_;
    return true;
  }
  void Window(int scale, int64_t width, int64_t height, platform::RowWindow* window) override {
    given_ = scale;
    *window = platform::RowWindow{0, width, 0, height};
    const int64_t longer = std::max(width, height);
    // The least step that brings the longer side within max_side.
    step_ = std::max<int64_t>(1, (longer + max_side_ - 1) / max_side_);
    width_ = width, height_ = height;
    grey_.width = static_cast<int32_t>((width + step_ - 1) / step_);
    grey_.height = static_cast<int32_t>((height + step_ - 1) / step_);
    grey_.pixels.assign(static_cast<std::size_t>(grey_.width) * grey_.height, 0);
    sums_.assign(static_cast<std::size_t>(grey_.width), 0);
  }
  void Row(int64_t y, const uint8_t* rgba) override {
    for (int64_t x = 0; x < width_; ++x, rgba += 4) {
      exact_ = exact_ && IsBankColour(rgba);
      // Luma of the sRGB values (BT.601 weights), over white.
      const uint32_t luma = (77u * rgba[0] + 150u * rgba[1] + 29u * rgba[2] + 128u) >> 8;
      sums_[static_cast<std::size_t>(x / step_)] +=
          (luma * rgba[3] + 255u * (255u - rgba[3]) + 127u) / 255u;
    }
    if ((y + 1) % step_ != 0 && y + 1 != height_) return;
    const int64_t rows = y - y / step_ * step_ + 1;
    uint8_t* out = &grey_.pixels[static_cast<std::size_t>(y / step_) * grey_.width];
    for (int32_t gx = 0; gx < grey_.width; ++gx) {
      const int64_t columns = std::min(width_, (gx + 1) * step_) - gx * step_;
      const uint64_t count = static_cast<uint64_t>(rows * columns);
      out[gx] = static_cast<uint8_t>((sums_[static_cast<std::size_t>(gx)] + count / 2) / count);
    }
    std::fill(sums_.begin(), sums_.end(), 0);
  }

  /// The full-size pixels of a grey one, each way.
  double pixel_size() const { return static_cast<double>(given_ * step_); }

  GreyImage grey_;
  bool exact_ = true;

 private:
  int scale_, given_ = 1;
  int64_t max_side_, step_ = 1, width_ = 0, height_ = 0;
  std::vector<uint64_t> sums_;
};

}  // namespace

PictureFile::PictureFile(std::vector<uint8_t> bytes, Decodes decodes,
                         const platform::PixelLimit& limit)
    : owned_(std::move(bytes)),
      bytes_(owned_.data()),
      size_(owned_.size()),
      decodes_(decodes),
      limit_(limit),
      format_(SniffPicture(bytes_, size_)) {
  if (format_ == PictureFormat::kJpeg) orientation_ = JpegExifOrientation(bytes_, size_);
}

PictureFile::PictureFile(const uint8_t* bytes, std::size_t size, Decodes decodes,
                         const platform::PixelLimit& limit)
    : bytes_(bytes),
      size_(size),
      decodes_(decodes),
      limit_(limit),
      format_(SniffPicture(bytes, size)) {
  if (format_ == PictureFormat::kJpeg) orientation_ = JpegExifOrientation(bytes_, size_);
}

bool PictureFile::UprightSize(int64_t* width, int64_t* height, messages::Message* reason) {
  if (!sized_) {
    if (ByCodec(format_)) {
      SizeSink sink;
      messages::Message why;
      if (!platform::DecodeCodecRows(CodecOf(format_), bytes_, size_, limit_, &sink, &why) &&
          !sink.stopped_) {
        *reason = why;
        return false;
      }
      stored_width_ = sink.width_, stored_height_ = sink.height_;
      sized_ = true;
    } else {
      Decoded scratch;
      if (DecodedAt(1, &scratch, reason) == nullptr) return false;
    }
  }
  const bool turned = Orientation::FromExif(orientation_).transposed;
  *width = turned ? stored_height_ : stored_width_;
  *height = turned ? stored_width_ : stored_height_;
  return true;
}

bool PictureFile::HeaderSize(int64_t* width, int64_t* height) {
  if (format_ == PictureFormat::kBmp) return BmpSize(bytes_, size_, width, height);
  if (!ByCodec(format_)) return false;
  SizeSink sink;
  messages::Message why;
  if (!platform::DecodeCodecRows(CodecOf(format_), bytes_, size_, limit_, &sink, &why) &&
      !sink.stopped_) {
    return false;
  }
  *width = sink.width_, *height = sink.height_;
  return true;
}

int PictureFile::ScaleKeeping(int64_t min_side) {
  if (format_ != PictureFormat::kJpeg) return 1;
  int64_t width = 0, height = 0;
  messages::Message unused;
  if (!UprightSize(&width, &height, &unused)) return 1;
  const int64_t longer = std::max(width, height);
  int scale = 1;
  while (scale < 8 && longer / (scale * 2) >= min_side) scale *= 2;
  return scale;
}

const PictureFile::Decoded* PictureFile::DecodedAt(int scale, Decoded* scratch,
                                                   messages::Message* reason) {
  if (format_ != PictureFormat::kJpeg) scale = 1;  // only a JPEG file is decoded at a scale
  if (const auto found = kept_.find(scale); found != kept_.end()) return &found->second;
  Decoded decoded;
  if (ByCodec(format_)) {
    platform::ScaledPicture picture;
    if (!platform::DecodeCodecPictureAtScale(CodecOf(format_), bytes_, size_, limit_, scale,
                                             &decoded.stored, &picture, reason)) {
      return nullptr;
    }
    decoded.given = picture.scale;
    stored_width_ = picture.width, stored_height_ = picture.height;
  } else {
    // A BMP file, read whole by our reader (it has no orientation); any
    // other gets DecodePicture's reason.
    if (!DecodePicture(bytes_, size_, limit_, &decoded.stored, reason)) return nullptr;
    stored_width_ = decoded.stored.width, stored_height_ = decoded.stored.height;
  }
  sized_ = true;
  if (decodes_ == Decodes::kStream) {
    *scratch = std::move(decoded);
    return scratch;
  }
  return &kept_.emplace(scale, std::move(decoded)).first->second;
}

bool PictureFile::Feed(platform::RowSink* sink, messages::Message* reason) {
  if (decodes_ == Decodes::kStream && ByCodec(format_)) {
    return platform::DecodeCodecRows(CodecOf(format_), bytes_, size_, limit_, sink, reason);
  }
  // From a decode held whole: the fit asks for a scale and a window, and
  // gets the very rows that a decoder gives (a window of a decode holds the
  // whole decode's pixels). Only a JPEG file has a scale to ask for; any
  // other is decoded first.
  Decoded scratch;
  const Decoded* decoded = nullptr;
  if (format_ != PictureFormat::kJpeg) {
    decoded = DecodedAt(1, &scratch, reason);
    if (decoded == nullptr) return false;
  } else {
    int64_t width = 0, height = 0;
    if (!UprightSize(&width, &height, reason)) return false;
  }
  int scale = 1;
  if (!sink->Size(stored_width_, stored_height_, &scale, reason)) return false;
  if (decoded == nullptr) decoded = DecodedAt(scale, &scratch, reason);
  if (decoded == nullptr) return false;
  const platform::RgbaImage& stored = decoded->stored;
  platform::RowWindow window;
  sink->Window(decoded->given, stored.width, stored.height, &window);
  platform::FeedWindow(stored.rgba.data(), stored.width, window, sink);
  return true;
}

bool PictureFile::Upright(int64_t min_side, platform::RgbaImage* upright,
                          messages::Message* reason) {
  Decoded scratch;
  const Decoded* decoded = DecodedAt(ScaleKeeping(min_side), &scratch, reason);
  if (decoded == nullptr) return false;
  *upright = decoded == &scratch ? std::move(scratch.stored) : decoded->stored;
  ApplyOrientation(orientation_, upright);
  return true;
}

bool PictureFile::Grey(int64_t max_side, GreyImage* grey, double* pixel_size, bool* exact,
                       messages::Message* reason) {
  // A JPEG file at the smallest scale that keeps the copy's pixels: the
  // decode, not the averaging, is what a big photo's copy costs.
  GreySink sink(ScaleKeeping(max_side), max_side);
  if (!Feed(&sink, reason)) return false;
  *grey = std::move(sink.grey_);
  ApplyOrientationToPixels(orientation_, 1, &grey->width, &grey->height, &grey->pixels);
  if (exact != nullptr) *exact = sink.exact_;
  if (pixel_size != nullptr) *pixel_size = sink.pixel_size();
  return true;
}

bool PictureFile::Face(const FaceSettings& settings, FacePicture* face, messages::Message* reason,
                       const FitReduction* reduction) {
  if (!BackgroundIsColour(settings, reason)) return false;
  FaceSettings made = settings;
  if (settings.find_face) {
    if (settings.rotate != 0) {
      *reason = msg::picture_turn_with_face();
      return false;
    }
    made.find_face = false;
    std::optional<TurnedRegion> found;
    if (!FindFaceRegion(&found, reason, settings.level)) return false;
    if (found) {
      made.crop = found->rect;
      made.rotate = found->turn;
      made.face_eyes = EyesInFace(*found);
    }
    if (settings.face_tones == FaceSettings::FaceTones::kDefault) {
      made.face_tones = found ? FaceSettings::FaceTones::kFace : FaceSettings::FaceTones::kOff;
    }
  }
  if (made.rotate != 0) return TurnedFace(made, face, reason);
  FaceFit fit(made, orientation_, reduction != nullptr ? *reduction : FitReduction{});
  return Feed(&fit, reason) && FinishFace(&fit, made, face, reason);
}

FaceEyes PictureFile::EyesInFace(const TurnedRegion& region) const {
  // The eyes' middle from the region's centre, turned back, then scaled to
  // the face's pixels (the region is the face's shape: cover fills it).
  const CropRect& r = region.rect;
  const FacePoint &left = face_->left_eye, &right = face_->right_eye;
  double cos = 1, sin = 0;
  exact::CosSin(region.turn, 3600, &cos, &sin);
  const double dx = (left.x + right.x) / 2 - (static_cast<double>(r.x) + r.width / 2.0);
  const double dy = (left.y + right.y) / 2 - (static_cast<double>(r.y) + r.height / 2.0);
  const double across = dx * cos + dy * sin, down = -dx * sin + dy * cos;
  const double scale = static_cast<double>(kFaceWidth) / static_cast<double>(r.width);
  FaceEyes eyes;
  eyes.x = (across + r.width / 2.0) * scale;
  eyes.y = (down + r.height / 2.0) * scale;
  eyes.distance = std::hypot(right.x - left.x, right.y - left.y) * scale;
  return eyes;
}

bool PictureFile::TurnedFace(const FaceSettings& settings, FacePicture* face,
                             messages::Message* reason) {
  int64_t width = 0, height = 0;
  if (!UprightSize(&width, &height, reason)) return false;
  TurnedRegion region{settings.crop.value_or(CropRect{0, 0, width, height}), settings.rotate};
  const CropRect& r = region.rect;
  if (!CropInside(r, width, height, reason)) return false;
  // The picture at the smallest scale that keeps the region twice the
  // face's rows, as the fit would decode it.
  const int64_t longer = std::max(width, height);
  const int64_t keep = (longer * 2 * kFaceHeight + r.height - 1) / r.height;
  platform::RgbaImage upright, turned;
  if (!Upright(keep, &upright, reason) ||
      !ReadThroughTurn(upright, width, height, region, &turned, reason)) {
    return false;
  }
  upright = platform::RgbaImage{};  // freed before the fit's boxes are had
  FaceSettings fitted = settings;
  fitted.crop.reset();
  fitted.rotate = 0;
  return MakeFace(turned, fitted, face, reason);
}

// Counts capacity, the memory really held, for kept decodes only; the file's own bytes are left
// out.
std::size_t PictureFile::KeptBytes() const {
  std::size_t bytes = 0;
  for (const auto& [scale, decoded] : kept_) bytes += decoded.stored.rgba.capacity();
  return bytes;
}

bool PictureFile::FindFaceRegion(std::optional<TurnedRegion>* region, messages::Message* reason,
                                 bool level) {
  if (!looked_for_face_) {
    int64_t width = 0, height = 0;
    if (!UprightSize(&width, &height, reason)) return false;
    GreyImage grey;
    double pixel_size = 1;
    bool exact = false;
    // None is looked for in a face already, nor in pixel art.
    if (width != kFaceWidth || height != kFaceHeight) {
      if (!Grey(kFaceFinderSide, &grey, &pixel_size, &exact, reason)) return false;
      if (const std::optional<FoundFace> found = exact ? std::nullopt : FindFace(grey)) {
        // The eyes in the full-size picture's pixels.
        const auto full = [&](const FacePoint& point) {
          return FacePoint{point.x * pixel_size, point.y * pixel_size};
        };
        face_ = Eyes{full(found->left_eye), full(found->right_eye)};
      }
    }
    looked_for_face_ = true;
  }
  region->reset();
  if (face_) {
    int64_t width = 0, height = 0;
    if (!UprightSize(&width, &height, reason)) return false;
    *region = FrameByEyes(face_->left_eye, face_->right_eye, width, height, level);
  }
  return true;
}
