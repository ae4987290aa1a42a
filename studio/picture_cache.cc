#include "studio/picture_cache.h"

#include <algorithm>

#include "drawing/png_writer.h"
#include "messages/message_codes.h"
#include "picture/face_settings.h"

namespace studio {

RgbImage ViewOf(const platform::RgbaImage& picture, int max_side) {
  const int64_t longer = std::max(picture.width, picture.height);
  const int step = static_cast<int>((longer + max_side - 1) / max_side);
  RgbImage view;
  view.width = (picture.width + step - 1) / step;
  view.height = (picture.height + step - 1) / step;
  view.pixels.resize(static_cast<std::size_t>(view.width) * view.height * 3);
  // Each view pixel the mean of its step x step block (fewer at the right
  // and bottom edges), in straight alpha over white.
  std::vector<uint32_t> sums(static_cast<std::size_t>(view.width) * 4);
  for (int vy = 0; vy < view.height; ++vy) {
    std::fill(sums.begin(), sums.end(), 0);
    const int y1 = std::min<int>(picture.height, (vy + 1) * step);
    for (int y = vy * step; y < y1; ++y) {
      const uint8_t* row = picture.rgba.data() + static_cast<std::size_t>(y) * picture.width * 4;
      for (int x = 0; x < picture.width; ++x) {
        uint32_t* sum = &sums[static_cast<std::size_t>(x / step) * 4];
        const uint8_t* pixel = row + static_cast<std::size_t>(x) * 4;
        const uint32_t alpha = pixel[3];
        sum[0] += pixel[0] * alpha, sum[1] += pixel[1] * alpha, sum[2] += pixel[2] * alpha;
        sum[3] += alpha;
      }
    }
    const uint32_t rows = static_cast<uint32_t>(y1 - vy * step);
    for (int vx = 0; vx < view.width; ++vx) {
      const uint32_t columns =
          static_cast<uint32_t>(std::min(picture.width, (vx + 1) * step) - vx * step);
      const uint32_t count = rows * columns;
      const uint32_t* sum = &sums[static_cast<std::size_t>(vx) * 4];
      uint8_t* out = &view.pixels[(static_cast<std::size_t>(vy) * view.width + vx) * 3];
      for (int c = 0; c < 3; ++c) {
        // (colour x alpha + white x (1 - alpha)), both over the block.
        const uint64_t value = (sum[c] + 255u * (255u * count - sum[3])) / 255;
        out[c] = static_cast<uint8_t>((value + count / 2) / count);
      }
    }
  }
  return view;
}

namespace {

int64_t Megabytes(std::size_t bytes) { return static_cast<int64_t>((bytes + (1 << 20) - 1) >> 20); }

/// What decoding a picture of width x height at scale takes.
std::size_t DecodeCost(int64_t width, int64_t height, int scale) {
  const auto side = [&](int64_t length) {
    return static_cast<std::size_t>((length + scale - 1) / scale);
  };
  return side(width) * side(height) * kDecodeBytesPerPixel;
}

}  // namespace

std::size_t PictureCache::HeldBytes(const Held& held) {
  return held.file->size() + held.file->KeptBytes() + held.view.size();
}

void PictureCache::Recharge(Held* held, Reservation* work) {
  std::size_t now = HeldBytes(*held);
  if (now > held->charge.bytes()) {
    // From the request's own reservation first, then from what is free;
    // without room, the decodes go.
    std::size_t more = now - held->charge.bytes();
    more -= held->charge.TakeFrom(work, more);
    if (more > 0 && !budget_.TryReserve(more)) {
      held->file->ReleaseDecodes();
      now = HeldBytes(*held);
      more = now > held->charge.bytes() ? now - held->charge.bytes() : 0;
      budget_.Force(more);  // the file and its view, which are held already
    }
    Reservation added(&budget_, more);
    held->charge.TakeFrom(&added, more);
  }
  held->charge.Shrink(now);
}

PictureCache::Outcome PictureCache::ReserveWork(std::size_t bytes, int64_t in_use,
                                                Reservation* work, messages::Message* reason) {
  if (bytes > budget_.total()) {
    *reason = msg::studio_picture_over_budget(Megabytes(bytes), Megabytes(budget_.total()));
    return Outcome::kRefused;
  }
  // Room is made from the pictures kept, each time the budget has too
  // little, and otherwise waited for: what the requests under way give
  // back, or what they keep, which the next round lets go.
  using std::chrono::milliseconds;
  const auto give_up = std::chrono::steady_clock::now() + wait_;
  while (!budget_.TryReserve(bytes)) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      KeepWithinBounds(in_use, budget_.total() - std::min(budget_.total(), bytes));
    }
    const auto left =
        std::chrono::duration_cast<milliseconds>(give_up - std::chrono::steady_clock::now());
    if (left <= milliseconds(0)) {
      *reason = msg::studio_pictures_busy(Megabytes(budget_.total()));
      return Outcome::kBusy;
    }
    if (budget_.Reserve(bytes, std::min(left, milliseconds(50)))) break;
  }
  *work = Reservation(&budget_, bytes);
  return Outcome::kDone;
}

PictureCache::Outcome PictureCache::Add(const std::vector<uint8_t>& file, Added* added,
                                        messages::Message* reason) {
  // The file's copy, and the decode for the view at the scale it is made
  // at, reserved before either is made.
  // Both at once: a request that held one while it waited for the other
  // could keep the others waiting too.
  std::size_t cost = file.size();
  {
    PictureFile header(file.data(), file.size(), PictureFile::Decodes::kKept);
    int64_t width = 0, height = 0;
    if (header.HeaderSize(&width, &height)) {
      cost += DecodeCost(width, height, header.ScaleFor(kViewMaxSide));
    }
  }
  Reservation work;
  const Outcome reserved = ReserveWork(cost, 0, &work, reason);
  if (reserved != Outcome::kDone) return reserved;
  auto held = std::make_shared<Held>();
  held->file = std::make_unique<PictureFile>(file, PictureFile::Decodes::kKept);
  // Decoded with no lock held: the new picture is nobody else's yet.
  platform::RgbaImage upright;
  // The view needs no more than kViewMaxSide pixels a side: a JPEG file is
  // decoded at the largest scale that keeps that many, and that decode is
  // kept for the previews and the face finder that can use it.
  if (!held->file->UprightSize(&added->width, &added->height, reason) ||
      !held->file->Upright(kViewMaxSide, &upright, reason) ||
      !held->file->FindFaceRegion(&added->face, reason)) {
    return Outcome::kRefused;
  }
  // The tones, the sharpening and the dither chosen for a face found, as
  // mugconvert --crop face chooses them, for the sliders to start at (the
  // face's bank colours are not needed for them: the nearest colour is the
  // quickest).
  if (added->face) {
    FaceSettings chosen;
    chosen.find_face = true;
    chosen.dither = DitherMode::kNone;
    FacePicture toned;
    messages::Message unused;
    if (held->file->Face(chosen, &toned, &unused) && toned.tones_chosen) {
      chosen.tones = toned.tones;
      chosen.dither = kFaceDither;
      for (const char* name : {"gamma", "contrast", "sharpen", "dither"}) {
        added->chosen.emplace_back(name, FindFaceSetting(name)->print(chosen));
      }
    }
  }
  held->view = EncodeBmp(ViewOf(upright, kViewMaxSide));
  upright = platform::RgbaImage();
  std::lock_guard<std::mutex> lock(mutex_);
  Recharge(held.get(), &work);
  held->bytes = HeldBytes(*held);
  added->id = ++last_id_;
  held->used = ++uses_;
  pictures_.emplace(added->id, std::move(held));
  KeepWithinBounds(added->id, budget_.total());
  return Outcome::kDone;
}

bool PictureCache::View(int64_t id, std::vector<uint8_t>* view) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::shared_ptr<Held> held = Find(id);
  if (held == nullptr) return false;
  *view = held->view;
  return true;
}

PictureCache::Outcome PictureCache::Face(int64_t id, const FaceSettings& settings,
                                         FacePicture* face, messages::Message* reason) {
  std::shared_ptr<Held> held;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held = Find(id);
  }
  if (held == nullptr) return Outcome::kNotHeld;
  // The face is made holding this picture alone: the other pictures'
  // requests go on meanwhile.
  bool made = false;
  {
    std::lock_guard<std::mutex> busy(held->busy);
    // At most a decode at full size, less what is kept of it already.
    int64_t width = 0, height = 0;
    std::size_t cost = kPreviewFloorBytes;
    if (held->file->HeaderSize(&width, &height)) {
      const std::size_t decode =
          DecodeCost(width, height, 1) / kDecodeBytesPerPixel * kKeptBytesPerPixel;
      cost += decode - std::min(decode, held->file->KeptBytes());
    }
    Reservation work;
    const Outcome reserved = ReserveWork(cost, id, &work, reason);
    if (reserved != Outcome::kDone) return reserved;
    made = held->file->Face(settings, face, reason);
    std::lock_guard<std::mutex> lock(mutex_);
    Recharge(held.get(), &work);
    held->bytes = HeldBytes(*held);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    KeepWithinBounds(id, budget_.total());
  }
  return made ? Outcome::kDone : Outcome::kRefused;
}

std::shared_ptr<PictureCache::Held> PictureCache::Find(int64_t id) {
  const auto found = pictures_.find(id);
  if (found == pictures_.end()) return nullptr;
  found->second->used = ++uses_;
  return found->second;
}

void PictureCache::KeepWithinBounds(int64_t in_use, std::size_t limit) {
  // A picture that another request is using is passed over (its decodes
  // are let go, or it is dropped, next time).
  const auto least_used = [&](bool with_decodes) {
    auto chosen = pictures_.end();
    for (auto it = pictures_.begin(); it != pictures_.end(); ++it) {
      const Held& held = *it->second;
      if (it->first == in_use ||
          (with_decodes && held.bytes == held.file->size() + held.view.size())) {
        continue;
      }
      if (chosen == pictures_.end() || held.used < chosen->second->used) chosen = it;
    }
    return chosen;
  };
  const auto held_bytes = [&] {
    std::size_t bytes = 0;
    for (const auto& [id, held] : pictures_) bytes += held->bytes;
    return bytes;
  };
  while (pictures_.size() > kMaxPictures) pictures_.erase(least_used(false));
  // Decodes are made again when they are asked for; the files are not.
  for (auto it = least_used(true); held_bytes() > limit && it != pictures_.end();
       it = least_used(true)) {
    Held& held = *it->second;
    std::unique_lock<std::mutex> busy(held.busy, std::try_to_lock);
    if (busy.owns_lock()) {
      held.file->ReleaseDecodes();
      Reservation none;
      Recharge(&held, &none);
    }
    // As if let go, so that it is not chosen again now.
    held.bytes = held.file->size() + held.view.size();
  }
  for (auto it = least_used(false); held_bytes() > limit && it != pictures_.end();
       it = least_used(false)) {
    pictures_.erase(it);
  }
}

}  // namespace studio
