// A picture from its file, as both mugconvert and the studio make faces of
// it: the file held, its upright size, its decodes (kept by scale for a
// caller that makes many faces of one picture, such as the studio's
// previews, or decoded again row by row for each face, as mugconvert does),
// a view for cropping and a grey copy for the face finder. Every face made
// here is the face that MakeFaceFromFile makes of the same file and
// settings, byte for byte, whichever way the picture is decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "faces/face_finder.h"
#include "picture/face_types.h"
#include "platform/picture_codec.h"

struct FitReduction;  // picture/fit.h

/// The longest side of the grey copy that faces are looked for in. The
/// face finder scans it at twice its size (kFaceUpsampleSide), where faces
/// down to 40 of its pixels (a twentieth of a picture's longer side) are
/// found, and a 12-megapixel photo's face in about a tenth of a second.
inline constexpr int64_t kFaceFinderSide = 800;

class PictureFile {
 public:
  /// How the picture's pixels are had. kStream: for each face the file is
  /// decoded again, its rows going to the fit as they come, so that the
  /// picture is never held whole (a BMP file is read whole each time).
  /// kKept: the file is decoded whole at each scale that a face or a view
  /// asks for, once, and kept for the next.
  enum class Decodes { kStream, kKept };

  /// A picture of the file's bytes, which it keeps.
  PictureFile(std::vector<uint8_t> bytes, Decodes decodes, const platform::PixelLimit& limit = {});
  /// A picture of bytes that the caller keeps alive and unchanged for as
  /// long as the picture is used.
  PictureFile(const uint8_t* bytes, std::size_t size, Decodes decodes,
              const platform::PixelLimit& limit = {});

  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  const uint8_t* bytes() const { return bytes_; }
  std::size_t size() const { return size_; }
  PictureFormat format() const { return format_; }

  /// The picture's size, upright, at full size: from its header (a BMP
  /// file is decoded for it). False with the decoder's reason when the file
  /// is no picture that can be used.
  bool UprightSize(int64_t* width, int64_t* height, messages::Message* reason);

  /// The picture's size as stored (not turned upright), from its header
  /// alone: no pixel is decoded, not even of a BMP file, so that what a
  /// decode would cost is known before it is made. False when the header
  /// tells none (the decode would refuse the file).
  bool HeaderSize(int64_t* width, int64_t* height);

  /// The scale (1, 2, 4 or 8) that Upright(min_side) decodes at.
  int ScaleFor(int64_t min_side) { return ScaleKeeping(min_side); }

  /// The picture upright, decoded at the largest scale (a JPEG file can be
  /// decoded at 1/2, 1/4 or 1/8) whose longer side keeps at least
  /// min_side pixels, or whole.
  bool Upright(int64_t min_side, platform::RgbaImage* upright, messages::Message* reason);

  /// A grey copy of the picture, upright, for finding faces in: its longer
  /// side at most max_side and more than half of it, or the picture's own
  /// where that is shorter; transparent pixels over
  /// white. `pixel_size` (may be nullptr): how many of the full-size
  /// picture's pixels a grey pixel stands for, each way. `exact` (may be
  /// nullptr) is set when every pixel of the picture is one of the bank's
  /// eight colours, opaque: pixel art, which has no face to find.
  bool Grey(int64_t max_side, GreyImage* grey, double* pixel_size, bool* exact,
            messages::Message* reason);

  /// The face for settings: MakeFaceFromFile of the file; with
  /// settings.find_face, of the region FindFaceRegion gives with its turn
  /// (the centre where it finds none; settings.rotate is then refused). A
  /// turned region is read through its turn (ReadThroughTurn) from the
  /// picture decoded whole at the scale that keeps it large enough; an
  /// unturned one streams as any crop. `reduction` (nullptr: the default)
  /// as there, for unturned regions.
  bool Face(const FaceSettings& settings, FacePicture* face, messages::Message* reason,
            const FitReduction* reduction = nullptr);

  /// Gives sink the picture's rows as a decoder of the file gives them: the
  /// rows as stored (not turned upright; orientation() says how), at the
  /// scale the sink asks for or the nearest the file allows.
  bool Feed(platform::RowSink* sink, messages::Message* reason);

  /// The region of the face's shape framed by the eyes of the largest face
  /// found in the picture (FindFace on its grey copy of about
  /// kFaceFinderSide pixels, FrameByEyes at full size, level or not), or
  /// nullopt when none is found. None is looked for in a picture of the
  /// face's size or in pixel art. False with the decoder's reason when the
  /// file cannot be read. The face is looked for once; what was found is
  /// kept for the next call.
  bool FindFaceRegion(std::optional<TurnedRegion>* region, messages::Message* reason,
                      bool level = true);

  /// What the kept decodes hold, in bytes; and letting them go (they are
  /// made again when asked for).
  std::size_t KeptBytes() const;
  void ReleaseDecodes() { kept_.clear(); }

  /// The picture's Exif orientation, 1 to 8 (1 for any file but a JPEG).
  int orientation() const { return orientation_; }

 private:
  struct Decoded {
    int given = 1;  // the scale the decoder gave
    platform::RgbaImage stored;
  };
  /// The picture decoded whole at scale, as stored (kept when decodes are
  /// kept); the full size as stored is noted on the way.
  const Decoded* DecodedAt(int scale, Decoded* scratch, messages::Message* reason);
  /// The largest scale at which the picture's longer side (as stored)
  /// keeps min_side pixels: 1 for any file but a JPEG.
  int ScaleKeeping(int64_t min_side);
  /// Where the eyes of the face found come in the face of region (the
  /// region found for them).
  FaceEyes EyesInFace(const TurnedRegion& region) const;
  /// The face of settings.crop (the whole picture where there is none)
  /// turned by settings.rotate.
  bool TurnedFace(const FaceSettings& settings, FacePicture* face, messages::Message* reason);

  std::vector<uint8_t> owned_;
  const uint8_t* bytes_;
  std::size_t size_;
  Decodes decodes_;
  platform::PixelLimit limit_;
  PictureFormat format_;
  int orientation_ = 1;
  // The size as stored, once a header or a decode has told it.
  bool sized_ = false;
  int64_t stored_width_ = 0, stored_height_ = 0;
  std::map<int, Decoded> kept_;
  // What FindFaceRegion found, once it has looked.
  bool looked_for_face_ = false;
  // The eyes of the face found, in the full-size picture's pixels.
  struct Eyes {
    FacePoint left_eye, right_eye;
  };
  std::optional<Eyes> face_;
};
