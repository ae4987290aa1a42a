// The pictures that the page sent, held for its previews: each file with
// its decodes (kept so that a crop move does not decode the file again),
// its view for cropping, and the region around its face. At most
// kMaxPictures are held, with kMaxPictureBytes in all; the least recently
// used go first, their decodes before their files.
//
// Safe to call from several threads at once: each picture is used by one
// request at a time, and a decode holds no lock but its picture's, so that
// the other pictures' requests go on meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "drawing/image.h"
#include "picture/face_types.h"
#include "picture/picture_file.h"
#include "platform/picture_codec.h"

namespace studio {

/// The picture as the page shows it for cropping: its longer side at most this.
inline constexpr int kViewMaxSide = 1024;
/// The pictures the studio holds at once for the page (several dropped
/// together are reviewed side by side), and the memory they may hold with
/// their decodes; the least recently used go first.
inline constexpr std::size_t kMaxPictures = 64;
inline constexpr std::size_t kMaxPictureBytes = std::size_t{512} << 20;

class PictureCache {
 public:
  /// What Add found of a new picture.
  struct Added {
    int64_t id = 0;
    int64_t width = 0, height = 0;  // upright, at full size
    /// The region around the face found, if any.
    std::optional<TurnedRegion> face;
    /// The tones chosen from that face, as mugconvert --crop face chooses
    /// them, as the settings' texts ("" when none were chosen).
    std::string gamma, contrast;
  };
  /// Takes a picture file: decodes it for its view and looks for its face.
  /// False with the reason when it is no picture that can be used.
  bool Add(const std::vector<uint8_t>& file, Added* added, std::string* reason);

  /// The view of picture id, as a BMP file; false when it is not held (any more).
  bool View(int64_t id, std::vector<uint8_t>* view);

  enum class FaceOutcome { kMade, kNotHeld, kRefused };
  /// The face of picture id for settings; kRefused with the reason when
  /// the settings do not fit the picture.
  FaceOutcome Face(int64_t id, const FaceSettings& settings, FacePicture* face,
                   std::string* reason);

 private:
  /// A picture: its file, its view, and when it was last used. Its file is
  /// used by one request at a time (busy); the others wait.
  struct Held {
    std::unique_ptr<PictureFile> file;
    std::vector<uint8_t> view;
    std::mutex busy;
    int64_t used = 0;       // under mutex_
    std::size_t bytes = 0;  // what it holds, as last measured (under mutex_)
  };
  /// The picture of an id, marked as used; nullptr when it is not held
  /// (any more). Under mutex_.
  std::shared_ptr<Held> Find(int64_t id);
  /// Drops what the pictures hold beyond kMaxPictures and kMaxPictureBytes,
  /// the least recently used first: their decodes, then the pictures; never
  /// the one in use, nor one that another request is using. Under mutex_.
  void KeepWithinBounds(int64_t in_use);

  std::mutex mutex_;
  std::map<int64_t, std::shared_ptr<Held>> pictures_;
  int64_t uses_ = 0;
  int64_t last_id_ = 0;
};

/// The picture as the page shows it for cropping: each pixel the mean of a
/// block of step x step (the smallest step that brings the longer side to
/// max_side or less), over white where it is transparent.
RgbImage ViewOf(const platform::RgbaImage& picture, int max_side);

}  // namespace studio
