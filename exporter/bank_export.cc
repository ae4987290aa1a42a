#include "exporter/bank_export.h"

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "companion/load_bank.h"
#include "companion/text.h"
#include "drawing/contact_sheet.h"
#include "drawing/png_writer.h"
#include "facefiles/face_files.h"
#include "intake/face_bitmap.h"
#include "platform/platform.h"

namespace {

using companion::kExitFailed;
using companion::kExitOk;
using messages::Text;

/// Progress is shown after every this many faces, and after the last.
constexpr int32_t kProgressStep = 100;

int Fail(std::FILE* err, const std::string& message) {
  platform::Print(err, "mugexport: %s\n", message.c_str());
  std::fflush(err);
  return kExitFailed;
}

bool AddWhole(platform::AtomicFileBatch& batch, const std::string& path,
              const std::vector<uint8_t>& bytes) {
  return !bytes.empty() && batch.Add(path.c_str(), bytes.data(), bytes.size());
}

}  // namespace

int RunExport(const ExportOptions& options, std::FILE* out, std::FILE* err) {
  messages::Message message;
  const std::optional<std::vector<uint8_t>> loaded =
      companion::LoadBankImage(options.bank, &message);
  if (!loaded) return Fail(err, Text(message));
  const std::vector<uint8_t>& bank = *loaded;
  platform::Print(out, "%s\n", Text(msg::export_bank(options.bank)).c_str());

  if (!MakeFaceFolder(options.out)) {
    return Fail(err, Text(msg::export_cannot_create_folder(options.out)));
  }
  platform::Print(out, "%s\n", Text(msg::export_writing(options.out)).c_str());
  std::fflush(out);
  // The sheet is drawn and encoded on another thread while the bitmaps are
  // written (in this thread, later, when no thread can be started); it
  // needs nothing but the bank, which nobody changes.
  std::future<std::vector<uint8_t>> sheet =
      std::async(std::launch::async | std::launch::deferred,
                 [&bank] { return EncodePng(DrawContactSheet(bank.data())); });
  // Every file goes into one batch, flushed to disk once at the end. When a
  // file cannot be written, the ones before it are still put in place, as
  // they would be if each were written on its own.
  platform::AtomicFileBatch batch;
  std::vector<std::string> paths;  // what the batch holds, in its order
  int written = 0, kept = 0;
  for (int32_t n = 1; n <= kFaceCount; ++n) {
    const std::string path = FaceBitmapPath(options.out, n);
    if (!options.force && platform::EntryExists(path.c_str())) {
      ++kept;  // a picture the user may have edited
    } else if (AddWhole(batch, path, EncodeSlotBitmap(bank.data() + SlotOffset(n)))) {
      ++written;
      paths.push_back(path);
    } else {
      batch.Commit();
      return Fail(err, Text(msg::export_cannot_write(path)));
    }
    if (n % kProgressStep == 0 || n == kFaceCount) {
      // The count right-aligned in 3 places, as the lines above and below
      // it have them.
      const std::string done = std::to_string(n);
      platform::Print(
          out, "  %s\n",
          Text(msg::export_progress(
                   std::string(3 - std::min<std::size_t>(3, done.size()), ' ') + done, kFaceCount))
              .c_str());
      std::fflush(out);
    }
  }

  platform::Print(out, "%s\n", Text(msg::export_drawing_sheet(options.sheet)).c_str());
  std::fflush(out);
  const std::string sheet_error = Text(msg::export_cannot_write_sheet(options.sheet));
  if (!platform::MakeFolders(platform::ParentPath(options.sheet)) ||
      !AddWhole(batch, options.sheet, sheet.get())) {
    batch.Commit();
    return Fail(err, sheet_error);
  }
  const std::size_t placed = batch.Commit();
  if (placed < paths.size()) return Fail(err, Text(msg::export_cannot_write(paths[placed])));
  if (placed == paths.size()) return Fail(err, sheet_error);

  platform::Print(
      out, "%s\n",
      Text(msg::export_done(companion::WroteAndKept(written, kept, options.force), options.sheet))
          .c_str());
  std::fflush(out);
  return kExitOk;
}
