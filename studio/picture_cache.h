// The pictures that the page sent, held for its previews: each file with
// its decodes (kept so that a crop move does not decode the file again),
// its view for cropping, and the region around its face. At most
// kMaxPictures are held; the least recently used go first, their decodes
// before their files.
//
// Memory is one budget (memory_budget.h) for the decodes and previews under
// way and the pictures kept: a request reserves what its decode will take,
// known from the file's header, before it decodes, and the pictures kept
// are charged with what they hold. A request that does not fit lets go of
// kept decodes and pictures, then waits its turn, and is refused when the
// wait runs out; one that could never fit is refused at once.
//
// Safe to call from several threads at once: each picture is used by one
// request at a time, and a decode holds no lock but its picture's, so that
// the other pictures' requests go on meanwhile.
#pragma once

#include <chrono>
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
#include "studio/memory_budget.h"

namespace studio {

/// The picture as the page shows it for cropping: its longer side at most this.
inline constexpr int kViewMaxSide = 1024;
/// The pictures the studio holds at once for the page (several dropped
/// together are reviewed side by side); the least recently used go first.
/// What they hold counts against the studio's memory budget.
inline constexpr std::size_t kMaxPictures = 64;
/// What a decode takes for each of its pixels, all told: the RGBA decode
/// itself and the copies that the view, the grey copy and the fit make
/// of it (a bitmap of 16000 x 6000 pixels took 1.5 GB).
inline constexpr std::size_t kDecodeBytesPerPixel = 16;
/// What a preview is charged: the decode it may need at full size, kept
/// once made (RGBA, 4 bytes a pixel), less what the picture keeps already,
/// and the fit's own rows and the face over it (a 4000 x 3000 photo's
/// previews took 6 to 7 MB each over their decode).
inline constexpr std::size_t kKeptBytesPerPixel = 4;
inline constexpr std::size_t kPreviewFloorBytes = std::size_t{16} << 20;

class PictureCache {
 public:
  /// budget: the bytes that decodes, previews and kept pictures may take
  /// together; wait: how long a request waits for room in it.
  explicit PictureCache(std::size_t budget = kDefaultMemoryBudget,
                        std::chrono::milliseconds wait = kBudgetWait)
      : budget_(budget), wait_(wait) {}

  /// What a request of the pictures came to: done; the picture is not held
  /// (any more); refused, with the reason (a bad picture or settings, or one
  /// whose decode would take more than the whole budget); or no room in the
  /// budget came within the wait (try again later).
  enum class Outcome { kDone, kNotHeld, kRefused, kBusy };

  /// What Add found of a new picture.
  struct Added {
    int64_t id = 0;
    int64_t width = 0, height = 0;  // upright, at full size
    /// The region around the face found, if any.
    std::optional<TurnedRegion> face;
    /// The tones, the sharpening and the dither chosen for that face, as
    /// mugconvert --crop face chooses them: each setting's name and text
    /// (none where nothing was chosen).
    std::vector<std::pair<std::string, std::string>> chosen;
  };
  /// Takes a picture file: decodes it for its view and looks for its face,
  /// once what that takes (from the file's header) is reserved.
  Outcome Add(const std::vector<uint8_t>& file, Added* added, messages::Message* reason);

  /// The view of picture id, as a BMP file; false when it is not held (any more).
  bool View(int64_t id, std::vector<uint8_t>* view);

  /// The face of picture id for settings; kRefused with the reason when
  /// the settings do not fit the picture.
  Outcome Face(int64_t id, const FaceSettings& settings, FacePicture* face,
               messages::Message* reason);

  /// The budget that the pictures' requests reserve from.
  MemoryBudget& budget() { return budget_; }

 private:
  /// A picture: its file, its view, and when it was last used. Its file is
  /// used by one request at a time (busy); the others wait.
  struct Held {
    std::unique_ptr<PictureFile> file;
    std::vector<uint8_t> view;
    std::mutex busy;
    int64_t used = 0;       // under mutex_
    std::size_t bytes = 0;  // what it holds, as last measured (under mutex_)
    /// bytes, reserved from the budget for as long as it is held.
    Reservation charge;
  };
  /// What a held picture holds now: its file, its kept decodes, its view.
  static std::size_t HeldBytes(const Held& held);
  /// Charges held with what it holds now, taking it from work (what the
  /// request that made it reserved) as far as that goes; lets its decodes
  /// go when the budget has no room for them. Under mutex_ and held.busy.
  void Recharge(Held* held, Reservation* work);
  /// Reserves bytes for a request, letting go of the least recently used
  /// pictures' decodes, then of the pictures, to make room; waits for the
  /// rest up to wait_. kRefused (with the reason) for more than the budget
  /// can ever give, kBusy when the wait runs out.
  Outcome ReserveWork(std::size_t bytes, int64_t in_use, Reservation* work,
                      messages::Message* reason);
  /// The picture of an id, marked as used; nullptr when it is not held
  /// (any more). Under mutex_.
  std::shared_ptr<Held> Find(int64_t id);
  /// Drops what the pictures hold beyond kMaxPictures and the budget,
  /// the least recently used first: their decodes, then the pictures; never
  /// the one in use, nor one that another request is using. Under mutex_.
  void KeepWithinBounds(int64_t in_use, std::size_t limit);

  MemoryBudget budget_;
  const std::chrono::milliseconds wait_;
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
