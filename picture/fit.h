// A picture (or a region of it) brought to 64 x 80: the geometry of each
// fit mode as a pure function, and the fit itself, resampled in linear light
// by stb_image_resize and laid over the background colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/face_types.h"
#include "platform/picture_codec.h"

/// Where a source of width x height pixels goes on the face: the source
/// region that is shown (in source pixels, fractions allowed) and the face
/// rectangle it fills; the rest of the face is background.
struct FitGeometry {
  double source_x = 0;
  double source_y = 0;
  double source_width = 0;
  double source_height = 0;
  int face_x = 0;
  int face_y = 0;
  int face_width = kFaceWidth;
  int face_height = kFaceHeight;

  friend bool operator==(const FitGeometry&, const FitGeometry&) = default;
};

/// The geometry of a fit mode. REQUIRES: width >= 1, height >= 1.
/// - kCover: the whole face, from the centred source region of its aspect;
/// - kContain: the whole source, into the centred face rectangle of its
///   aspect (each side rounded, at least 1 pixel);
/// - kStretch: the whole source onto the whole face.
FitGeometry ComputeFit(int64_t width, int64_t height, FitMode mode);

/// True when a fit shows source pixels one for one (same size, whole-pixel
/// origin): such a fit is copied, never resampled.
bool IsOneToOne(const FitGeometry& fit);

/// How much a picture may be reduced before the resampler sees it. The
/// defaults: a JPEG file decoded at 1/2, 1/4 or 1/8 of its size, as long as
/// what is shown keeps at least twice the face's pixels in each direction;
/// then the pixels averaged in boxes (in linear light), as long as it keeps
/// four times. {1, false} resamples every pixel of the picture, for
/// comparisons.
struct FitReduction {
  int max_scale = 8;  // 1, 2, 4 or 8
  bool boxes = true;
};

/// The fit of a picture to the face, as its rows come from a decoder, so
/// that the picture is never held whole: each stored row is turned upright
/// by the Exif orientation, and what the region shows (with the margin the
/// resampler reads around it) is summed into boxes; Finish resamples those.
/// The crop region and the fit mean the upright picture at full size,
/// whatever scale it is decoded at.
class FaceFit final : public platform::RowSink {
 public:
  /// REQUIRES: settings.background is 0 to 7; orientation 1 to 8 (others
  /// are taken as 1).
  FaceFit(const FaceSettings& settings, int orientation, FitReduction reduction = {});

  /// Checks the crop region against the upright picture ("crop region
  /// X,Y,W,H is not inside the picture of W x H pixels") and asks for the
  /// smallest scale that still shows the region large enough.
  bool Size(int64_t width, int64_t height, int* scale, messages::Message* reason) override;
  void Window(int scale, int64_t width, int64_t height, platform::RowWindow* window) override;
  void Row(int64_t y, const uint8_t* rgba) override;

  /// Once every row of the window has come: the face in linear RGB (3
  /// floats a pixel, each 0 to 1), top row first. False with a reason when
  /// the memory for the boxes or the resampler cannot be had.
  bool Finish(float linear[kFacePixels * 3], messages::Message* reason);

  /// The scale the picture was decoded at, once Window has been called.
  int scale() const { return scale_; }

 private:
  FaceSettings settings_;
  bool transposed_, reversed_x_, reversed_y_;  // how stored rows lie upright
  FitReduction reduction_;
  CropRect region_{};  // in the upright picture at full size
  FitGeometry fit_{};
  int64_t upright_width_ = 0, upright_height_ = 0;
  int scale_ = 1;
  // The boxes: box_columns_ x box_rows_ of premultiplied linear RGBA sums,
  // each box box_x_ x box_y_ decoded pixels, the first one's upright
  // corner at origin_ (in full-size pixels), and how many pixels each
  // column and row of boxes holds.
  int64_t box_x_ = 1, box_y_ = 1, box_columns_ = 0, box_rows_ = 0;
  double origin_x_ = 0, origin_y_ = 0;
  float* sums_ = nullptr;  // the thread's scratch buffer (ReleaseFitScratch)
  std::size_t sums_count_ = 0;
  std::vector<int32_t> column_pixels_, row_pixels_;
  // For each decoded pixel of a stored row in the window: the offset of
  // its box from the row's; and per stored row, the row's box offset.
  std::vector<int32_t> box_of_column_;
  int64_t first_row_ = 0;
  std::vector<int32_t> box_of_row_;
  uint8_t alphas_ = 0xFF;  // the AND of every alpha, for boxes of one pixel
  bool no_memory_ = false;
};

/// Whether a crop region lies inside an upright picture of width x height
/// pixels (at least 1 x 1); false with the reason ("crop region X,Y,W,H is
/// not inside the picture of W x H pixels") when it does not.
bool CropInside(const CropRect& crop, int64_t width, int64_t height, messages::Message* reason);

/// Fits the region of image (already upright) to the face as mode says,
/// over the background (a bank colour index), in linear light: a FaceFit
/// fed image's rows. Gives the face in linear RGB (3 floats a pixel, each 0
/// to 1), top row first.
/// REQUIRES: the region lies inside the image and is at least 1 x 1.
/// Returns false with a reason only when memory cannot be had.
bool FitToFace(const platform::RgbaImage& image, const CropRect& region, FitMode mode,
               int background, float linear[kFacePixels * 3], messages::Message* reason,
               FitReduction reduction = {});

/// Gives sink the rows of an upright picture in memory, as a decoder gives
/// them (at scale 1). False with the sink's reason when it stops.
bool FeedRows(const platform::RgbaImage& image, platform::RowSink* sink, messages::Message* reason);

/// Frees the buffer that fitting keeps on the calling thread for the next
/// picture (ReleaseFaceScratch in face_picture.h).
void ReleaseFitScratch();

/// A fitted face in 8-bit sRGB (3 bytes a pixel), value by value
/// LinearToSrgb: a pixel copied from the picture comes back as it was.
void FittedSrgb(const float linear[kFacePixels * 3], uint8_t srgb[kFacePixels * 3]);
