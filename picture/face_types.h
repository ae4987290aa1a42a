// The face's settings and the face itself: the types that every step from
// a picture's file to its face (the fit, the bank colours, the search, the
// picture file, the settings' table) shares, apart from the functions that
// drive those steps (picture/face_picture.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "bank/bank_format.h"
#include "picture/crop_rect.h"
#include "picture/tones.h"

/// How a picture is brought to 64 x 80.
enum class FitMode {
  kCover,    // scaled, aspect kept, until it covers 64 x 80; cropped around the centre
  kContain,  // scaled, aspect kept, to lie whole inside; the rest is the background colour
  kStretch,  // scaled to 64 x 80 in each direction on its own
};

/// How linear colours become bank colours.
enum class DitherMode {
  kSearch,     // the diffusion's face improved by a search against a model of the eye
  kDiffusion,  // serpentine error diffusion in linear light
  kOrdered,    // an 8 x 8 ordered pattern in linear light
  kNone,       // the nearest colour in CIELAB
};

/// The colour mapping of a face lit to read (FaceSettings::face_tones): the
/// diffusion keeps the features' dark marks, which the search trades for
/// colour averages that a face-recognition network, and the eye, find less
/// like the person (docs/quality.md).
inline constexpr DitherMode kFaceDither = DitherMode::kDiffusion;

struct FaceSettings {
  FitMode fit = FitMode::kCover;
  /// How its colours become bank colours; where not given, the search, or
  /// kFaceDither for a face whose tones are chosen from it (face_tones).
  std::optional<DitherMode> dither;
  int background = 7;  // bank colour under transparent pixels and around a contained picture
  /// The zooms on a 96 dpi screen seen from 60 cm (1: the face's own size)
  /// that the search (kSearch) makes the face for; empty: 1, 2 and 3.
  std::vector<double> view;
  std::optional<CropRect> crop;
  /// The crop region's turn (TurnedRegion::turn: tenths of a degree
  /// clockwise, about its centre), or, with no crop region, the whole
  /// picture's; where the turned region leaves the picture the face shows
  /// the background. Not with find_face, whose region comes with its turn.
  int rotate = 0;
  /// Crop the region framed by the eyes of the largest face found in the
  /// picture (PictureFile::FindFaceRegion), the centre where none is
  /// found; in place of `crop`. A face made from a file (PictureFile::Face,
  /// MakeFaceFromFile) finds it; MakeFace of a decoded picture takes the
  /// centre.
  bool find_face = false;
  /// With find_face: the region turned so that the eyes are level; when
  /// not set, a tilted head stays tilted.
  bool level = true;
  /// Also give the picture as fitted (FacePicture::fitted), as a preview
  /// shows it; left black otherwise.
  bool fitted = false;
  /// The tones applied to the fitted picture (picture/tones.h); a face grey
  /// after them is made in black and white.
  Tones tones;
  /// The tones given by name (mugconvert's options, the studio's keys),
  /// which stay as given where a face's tones are chosen.
  GivenTones tones_given;
  /// Whether the tones that light a face to read are chosen from the face
  /// (ChooseFaceTones, for the tones left at their defaults, and
  /// kFaceDither where no dither is given): kFace always,
  /// kOff never, kDefault where the region is a face found (find_face and a
  /// face found), so that a face found is lit to read unless asked not to.
  enum class FaceTones { kDefault, kFace, kOff };
  FaceTones face_tones = FaceTones::kDefault;
  /// Where the face's eyes come in the fitted face, when its region was
  /// framed by them (set by PictureFile::Face for ChooseFaceTones).
  FaceEyes face_eyes;
};

inline constexpr std::size_t kFacePixels = static_cast<std::size_t>(kFaceWidth) * kFaceHeight;

/// One converted face: the picture as fitted (when the settings ask for
/// it), and its bank colours.
struct FacePicture {
  std::array<uint8_t, kFacePixels * 3> fitted{};  // 8-bit sRGB, top row first, 3 bytes a pixel
  std::array<uint8_t, kFacePixels> indices{};     // colour index 0 to 7, top row first
  /// The tones the face was made with where they were chosen from it
  /// (FaceSettings::face_tones), else the settings' own.
  Tones tones;
  bool tones_chosen = false;
  /// The colour mapping it was made with.
  DitherMode dither = DitherMode::kSearch;
};

/// The format of a picture file, told by its first bytes.
enum class PictureFormat { kUnknown, kPng, kJpeg, kBmp };
