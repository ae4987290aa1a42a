#include "converter/run_convert.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "bank/bank_format.h"
#include "companion/text.h"
#include "converter/face_number.h"
#include "converter/name_order.h"
#include "converter/preview.h"
#include "drawing/png_writer.h"
#include "facefiles/face_files.h"
#include "intake/face_bitmap.h"
#include "messages/message_codes.h"
#include "picture/face_settings.h"
#include "picture/picture_file.h"
#include "platform/platform.h"

namespace {

using messages::Text;

constexpr const char kProgram[] = "mugconvert";

bool HasPictureExtension(const std::string& name) {
  const std::string extension = companion::Lower(platform::PathExtension(name));
  return extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".bmp";
}

/// A face number right-aligned in 3 places, as the lines of faces have it.
std::string Padded(int32_t face_number) {
  const std::string digits = std::to_string(face_number);
  return std::string(3 - std::min<std::size_t>(3, digits.size()), ' ') + digits;
}

// Reads one line typed on the console, without its line end; false at the
// end of the input.
bool ReadLine(std::FILE* in, std::string* line) {
  line->clear();
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n') line->push_back(static_cast<char>(c));
  return c != EOF || !line->empty();
}

/// What the pictures being made into faces at once may hold: a picture
/// waits while the others hold more than this with it, but one picture is
/// always let through, as in a run of one picture after another.
constexpr int64_t kParallelPictureBytes = int64_t{1} << 30;

/// The memory that the threads of a run share for their pictures.
class PictureBudget {
 public:
  void Take(int64_t bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    given_.wait(lock, [&] { return held_ == 0 || held_ + bytes <= kParallelPictureBytes; });
    held_ += bytes;
  }
  void Give(int64_t bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    held_ -= bytes;
    given_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable given_;
  int64_t held_ = 0;
};

class Run {
 public:
  Run(const ConvertOptions& options, const ConvertStreams& streams)
      : options_(options), streams_(streams) {}

  int Go() {
    std::vector<std::string> faults;
    for (const std::string& name : options_.refused_names) {
      faults.push_back(name + ": " + companion::NameNotUnicode());
    }
    std::vector<std::string> pictures = ListPictures(options_.inputs, &faults);
    for (const std::string& fault : faults) Complain(fault);
    failed_ += static_cast<int>(faults.size());
    // --face N: the pictures become faces N, N + 1, ... in the order of
    // their names, the order in which the studio takes a drop of pictures.
    if (options_.face) {
      SortByName(&pictures);
      if (RefusedPastTheLastFace(pictures)) return companion::kExitFailed;
    }

    platform::Print(streams_.out, "%s\n", Text(msg::convert_writing(options_.out)).c_str());
    std::fflush(streams_.out);
    force_ = options_.force || (streams_.own_console && MayReplace(pictures));
    const bool may_ask = pictures.size() == 1 && !options_.face && streams_.console;
    // Each picture's number first, in order (the first picture of the run
    // that claims a number owns it); then the faces are made, several at
    // once, and taken in order: the bitmaps, the lines and their order are
    // those of one picture after another.
    std::vector<Outcome> outcomes(pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      outcomes[i].ok = Number(i, pictures[i], may_ask, &outcomes[i]);
    }
    MakeFaces(pictures, &outcomes, [&](std::size_t i) {
      Outcome& outcome = outcomes[i];
      if (!outcome.ok || !Finish(pictures[i], &outcome)) {
        Complain(pictures[i] + ": " + outcome.reason);
        ++failed_;
      }
      outcome = Outcome{};  // its face is written: the memory goes
    });
    const bool preview_failed = !options_.preview.empty() && !WritePreview();

    platform::Print(
        streams_.out, "%s\n",
        Text(msg::convert_done(companion::WroteAndKept(written_, kept_, force_), failed_)).c_str());
    std::fflush(streams_.out);
    return failed_ > 0 || preview_failed ? companion::kExitFailed : companion::kExitOk;
  }

 private:
  void Complain(const std::string& line) {
    std::fflush(streams_.out);
    platform::Print(streams_.err, "%s: %s\n", kProgram, line.c_str());
    std::fflush(streams_.err);
  }

  /// What becomes of one picture: its face number (0 while it is to be
  /// asked), and its face (allocated when it is made, freed once it is
  /// written, so that a folder of thousands holds few) or the reason it has
  /// none.
  struct Outcome {
    bool ok = false;
    int32_t face_number = 0;
    std::string reason;
    std::unique_ptr<PreviewFace> made;
    std::string found;  // with --crop face: what was found, for the picture's line
  };

  /// The face number of picture i, claimed for it; false with the reason
  /// when it has none (a number to ask counts as one).
  bool Number(std::size_t i, const std::string& picture, bool may_ask, Outcome* outcome) {
    switch (NumberOf(i, picture, &outcome->face_number, &outcome->reason)) {
      case NameNumber::kFound:
        return Claim(picture, outcome->face_number, &outcome->reason);
      case NameNumber::kNone:
        // The one picture of a run started on a console gets its number
        // asked, once it is known to be a picture.
        outcome->face_number = 0;
        return may_ask;
      case NameNumber::kOutOfRange:
        break;
    }
    return false;
  }

  /// Reads and decodes the picture and makes its face: what may run on any
  /// thread, touching nothing but its outcome. With a budget, the picture
  /// waits for its share of it before it is decoded, and what the fit kept
  /// on the thread is freed after.
  void MakeOne(const std::string& picture, Outcome* outcome, PictureBudget* budget) const {
    std::vector<uint8_t> bytes;
    if (!ReadPictureFile(picture, &bytes, &outcome->reason)) {
      outcome->ok = false;
      return;
    }
    const int64_t share =
        budget ? FaceMemoryBytes(bytes.data(), bytes.size(), options_.settings.find_face) : 0;
    if (budget) budget->Take(share);
    outcome->made = std::make_unique<PreviewFace>();
    PictureFile file(bytes.data(), bytes.size(), PictureFile::Decodes::kStream);
    outcome->ok = true;
    // With --crop face, the file keeps the region found for the face.
    std::optional<TurnedRegion> region;
    messages::Message why;
    if (options_.settings.find_face) {
      outcome->ok = file.FindFaceRegion(&region, &why, options_.settings.level);
    }
    outcome->ok = outcome->ok && file.Face(options_.settings, &outcome->made->picture, &why);
    if (!outcome->ok) outcome->reason = Text(why);
    // The region for the picture's line, as the options that make it by
    // hand; the tones chosen from the face belong with it: with them the
    // line makes the same face by hand.
    const std::string tones = outcome->ok && outcome->made->picture.tones_chosen
                                  ? ChosenArguments(outcome->made->picture, options_.settings)
                                  : std::string();
    if (region) {
      outcome->found =
          Text(msg::convert_face_found(RegionArguments(*region, options_.settings.level) + tones));
    } else if (!tones.empty()) {
      outcome->found = Text(msg::convert_tones_chosen(tones.substr(1)));  // its leading space
    } else if (options_.settings.find_face) {
      outcome->found = Text(msg::convert_no_face_found());
    }
    if (budget) {
      ReleaseFaceScratch();
      budget->Give(share);
    }
  }

  /// Makes the faces of the pictures whose outcome is still ok, on up to
  /// --jobs threads, and calls take(i) for every picture in order as soon as
  /// its face (and every one before it) is made.
  template <typename Take>
  void MakeFaces(const std::vector<std::string>& pictures, std::vector<Outcome>* outcomes,
                 Take take) const {
    const std::size_t count = pictures.size();
    const std::size_t threads = std::min<std::size_t>(options_.jobs > 1 ? options_.jobs : 0, count);
    std::mutex mutex;
    std::condition_variable made;
    std::vector<char> done(count, 0);
    std::atomic<std::size_t> next{0};
    PictureBudget budget;
    const auto work = [&] {
      for (std::size_t i; (i = next.fetch_add(1)) < count;) {
        if ((*outcomes)[i].ok) MakeOne(pictures[i], &(*outcomes)[i], &budget);
        const std::lock_guard<std::mutex> lock(mutex);
        done[i] = 1;
        made.notify_all();
      }
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t) {
      try {
        pool.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // fewer threads, or none: this one works too
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (pool.empty()) {
        if ((*outcomes)[i].ok) MakeOne(pictures[i], &(*outcomes)[i], nullptr);
      } else {
        std::unique_lock<std::mutex> lock(mutex);
        made.wait(lock, [&] { return done[i] != 0; });
      }
      take(i);
    }
    for (std::thread& thread : pool) thread.join();
  }

  /// What follows the face in order: the number asked, the bitmap written,
  /// the line printed. False with the reason when it fails.
  bool Finish(const std::string& picture, Outcome* outcome) {
    int32_t face_number = outcome->face_number;
    std::string* reason = &outcome->reason;
    PreviewFace& made = *outcome->made;
    if (face_number == 0) {
      platform::Print(streams_.out, "%s", Text(msg::convert_ask_face(picture)).c_str());
      std::fflush(streams_.out);
      std::string answer;
      if (!ReadLine(streams_.in, &answer)) {
        platform::Print(streams_.out, "\n");
        *reason = Text(msg::convert_no_number_given());
        return false;
      }
      if (!FaceNumberFromAnswer(answer, &face_number, reason)) return false;
    }

    uint8_t pixel_area[kPixelAreaSize];
    FacePixelArea(made.picture, pixel_area);
    const std::vector<uint8_t> bitmap = EncodeFaceBitmap(pixel_area);
    made.face_number = face_number;
    if (!options_.preview.empty() && previews_.size() < kPreviewMaxFaces) {
      previews_.push_back(made);
    }
    ++shown_;

    const std::string path = FaceBitmapPath(options_.out, face_number);
    if (!force_ && platform::EntryExists(path.c_str())) {
      platform::Print(
          streams_.out, "  %s\n",
          Text(msg::convert_face_left_alone(Padded(face_number), picture, path)).c_str());
      std::fflush(streams_.out);
      ++kept_;
      return true;
    }
    if (!MakeFaceFolder(options_.out)) {
      *reason = Text(msg::convert_cannot_create_folder(options_.out));
      return false;
    }
    if (!platform::WriteFileAtomically(path.c_str(), bitmap.data(), bitmap.size())) {
      *reason = Text(msg::convert_cannot_write(path));
      return false;
    }
    platform::Print(streams_.out, "  %s\n",
                    Text(outcome->found.empty()
                             ? msg::convert_face(Padded(face_number), picture)
                             : msg::convert_face_with(Padded(face_number), picture, outcome->found))
                        .c_str());
    std::fflush(streams_.out);
    ++written_;
    return true;
  }

  // The face that picture i of the run becomes: the number in its name, or
  // with --face N, N + i.
  NameNumber NumberOf(std::size_t i, const std::string& picture, int32_t* face_number,
                      std::string* reason) const {
    if (!options_.face) return FaceNumberFromName(picture, face_number, reason);
    *face_number = *options_.face + static_cast<int32_t>(i);
    return NameNumber::kFound;
  }

  // With --face N, the pictures that would be faces past the bank's last
  // refuse the whole run, before anything is asked or written: a line for
  // each of them, and one for the option. True when refused.
  bool RefusedPastTheLastFace(const std::vector<std::string>& pictures) {
    const int64_t first = *options_.face;
    const int64_t count = static_cast<int64_t>(pictures.size());
    if (first + count - 1 <= kFaceCount) return false;
    for (int64_t i = kFaceCount - first + 1; i < count; ++i) {
      Complain(pictures[static_cast<std::size_t>(i)] + ": " +
               Text(msg::convert_past_last_face(first + i, kFaceCount)));
    }
    // More than one picture: --face takes no number past the last face.
    const std::string fits =
        Text(count <= kFaceCount ? msg::convert_face_fits(kFaceCount - count + 1)
                                 : msg::convert_bank_holds(kFaceCount));
    Complain("--face " + std::to_string(first) + ": " +
             Text(msg::convert_none_converted(count, first, first + count - 1, fits)));
    return true;
  }

  // A drop means "use this picture": when faces that the pictures become
  // exist already, one question whether to replace them all; true on y.
  // Pictures whose number is still to be asked are not counted.
  bool MayReplace(const std::vector<std::string>& pictures) const {
    std::set<int32_t> faces;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      int32_t face_number = 0;
      std::string reason;
      if (NumberOf(i, pictures[i], &face_number, &reason) == NameNumber::kFound) {
        faces.insert(face_number);
      }
    }
    int existing = 0;
    for (const int32_t face_number : faces) {
      existing += platform::EntryExists(FaceBitmapPath(options_.out, face_number).c_str()) ? 1 : 0;
    }
    if (existing == 0) return false;
    platform::Print(streams_.out, "%s",
                    Text(msg::convert_replace(existing, platform::PathName(options_.out))).c_str());
    std::fflush(streams_.out);
    std::string answer;
    if (!ReadLine(streams_.in, &answer)) {
      platform::Print(streams_.out, "\n");
      return false;
    }
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
  }

  // A face number belongs to the first picture of the run that claims it.
  bool Claim(const std::string& picture, int32_t face_number, std::string* reason) {
    const auto [owner, claimed] = claims_.emplace(face_number, picture);
    if (!claimed) {
      *reason = Text(msg::convert_already_made(face_number, owner->second));
    }
    return claimed;
  }

  bool WritePreview() {
    if (previews_.empty()) {
      platform::Print(streams_.out, "%s\n", Text(msg::convert_no_preview()).c_str());
      std::fflush(streams_.out);
      return true;
    }
    const std::vector<uint8_t> png = EncodePng(DrawPreview(previews_));
    if (png.empty() || !platform::MakeFolders(platform::ParentPath(options_.preview)) ||
        !platform::WriteFileAtomically(options_.preview.c_str(), png.data(), png.size())) {
      Complain(options_.preview + ": " + Text(msg::convert_cannot_write_preview()));
      return false;
    }
    if (shown_ > static_cast<int>(previews_.size())) {
      platform::Print(
          streams_.out, "%s\n",
          Text(msg::convert_preview_first(options_.preview, previews_.size(), shown_)).c_str());
    } else {
      platform::Print(streams_.out, "%s\n", Text(msg::convert_preview(options_.preview)).c_str());
    }
    std::fflush(streams_.out);
    return true;
  }

  const ConvertOptions& options_;
  const ConvertStreams& streams_;
  std::map<int32_t, std::string> claims_;
  std::vector<PreviewFace> previews_;
  int written_ = 0, kept_ = 0, failed_ = 0, shown_ = 0;
  bool force_ = false;  // replace bitmaps that are there: --force, or the drop's answer
};

}  // namespace

std::vector<std::string> ListPictures(const std::vector<std::string>& inputs,
                                      std::vector<std::string>* faults) {
  std::vector<std::string> pictures;
  for (const std::string& input : inputs) {
    if (!platform::IsFolder(input)) {
      pictures.push_back(input);
      continue;
    }
    std::vector<std::string> names, refused;
    if (!platform::ListFolder(input, &names, &refused)) {
      faults->push_back(input + ": " + Text(msg::convert_folder_not_read()));
      continue;
    }
    bool refused_pictures = false;
    for (const std::string& name : refused) {
      if (!HasPictureExtension(name)) continue;
      faults->push_back(platform::JoinPath(input, name) + ": " + companion::NameNotUnicode());
      refused_pictures = true;
    }
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) { return !HasPictureExtension(name); }),
                names.end());
    if (names.empty() && !refused_pictures) {
      faults->push_back(input + ": " + Text(msg::convert_folder_no_pictures()));
      continue;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) pictures.push_back(platform::JoinPath(input, name));
  }
  return pictures;
}

bool ReadPictureFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason) {
  int64_t length = -1;
  switch (platform::ReadWholeFile(path, kMaxPictureFileBytes, bytes, &length)) {
    case platform::WholeFile::kRead:
      return true;
    case platform::WholeFile::kMissing:
      *reason = Text(msg::convert_file_missing());
      break;
    case platform::WholeFile::kFolder:
      *reason = Text(msg::convert_file_folder());
      break;
    case platform::WholeFile::kNotAFile:
      *reason = Text(msg::convert_file_not_plain());
      break;
    case platform::WholeFile::kEmpty:
      *reason = Text(msg::convert_file_empty());
      break;
    case platform::WholeFile::kTooLong:
      *reason = Text(msg::convert_file_too_long(length));
      break;
    case platform::WholeFile::kNotRead:
      *reason = Text(msg::convert_file_not_read());
      break;
  }
  return false;
}

int RunConvert(const ConvertOptions& options, const ConvertStreams& streams) {
  return Run(options, streams).Go();
}
