// A picture (or a region of it) brought to 64 x 80: the geometry of each
// fit mode as a pure function, and the fit itself, resampled in linear light
// by stb_image_resize and laid over the background colour.
#pragma once

#include <cstdint>
#include <string>

#include "picture/face_picture.h"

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

/// Fits the region of image to the face as mode says, over the background
/// (a bank colour index), in linear light. Gives the face in linear RGB
/// (3 floats a pixel, each 0 to 1), top row first.
/// REQUIRES: the region lies inside the image and is at least 1 x 1.
/// Returns false with a reason only when the resampler cannot work (out of
/// memory).
bool FitToFace(const platform::RgbaImage& image, const CropRect& region, FitMode mode,
               int background, float linear[kFacePixels * 3], std::string* reason);

/// A fitted face in 8-bit sRGB (3 bytes a pixel), value by value
/// LinearToSrgb: a pixel copied from the picture comes back as it was.
/// Frees what fitting keeps on the calling thread for the next picture.
void ReleaseFitScratch();

void FittedSrgb(const float linear[kFacePixels * 3], uint8_t srgb[kFacePixels * 3]);
