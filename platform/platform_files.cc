// What of the platform layer the standard library's filesystem gives the
// same way on every system: folders, and the path texts whose
// separators and roots are the system's own.
#include <charconv>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"
#ifdef _WIN32
#include "platform/text_win32.h"
#endif

namespace platform {

namespace fs = std::filesystem;

namespace {

// A path from the programs' text, and back. On POSIX the bytes as they are;
// on Windows UTF-8, which a path made from a narrow string would take for
// the ANSI code page.
#ifdef _WIN32
fs::path PathOf(const std::string& text) { return fs::path(WideFromUtf8(text)); }
std::string TextOf(const fs::path& path) { return ShownUtf8FromWide(path.native()); }
#else
fs::path PathOf(const std::string& text) { return fs::path(text); }
std::string TextOf(const fs::path& path) { return path.native(); }
#endif

// The name of a folder's entry as a program's text; false when it has none
// (Windows: an unpaired surrogate).
bool NameOf(const fs::path& name, std::string* text) {
#ifdef _WIN32
  return Utf8FromWide(name.native(), text);
#else
  *text = name.native();
  return true;
#endif
}

}  // namespace

EntryKind KindOfEntry(const std::string& path) {
  // A symbolic link whose target is gone is an entry all the same.
  if (!EntryExists(path.c_str())) return EntryKind::kMissing;
  std::error_code error;
  const fs::file_status status = fs::status(PathOf(path), error);
  if (fs::is_directory(status)) return EntryKind::kFolder;
  if (fs::is_regular_file(status)) return EntryKind::kFile;
  return EntryKind::kOther;
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(PathOf(path), error);
}

bool MakeFolders(const std::string& path) {
  if (path.empty()) return true;
  std::error_code error;
  const fs::path folder = PathOf(path);
  fs::create_directories(folder, error);
  return fs::is_directory(folder, error);
}

bool ListFolder(const std::string& path, std::vector<std::string>* names,
                std::vector<std::string>* refused) {
  std::error_code error;
  for (fs::directory_iterator it(PathOf(path), error), end; !error && it != end;
       it.increment(error)) {
    const fs::path name = it->path().filename();
    std::string text;
    if (NameOf(name, &text)) {
      names->push_back(text);
    } else if (refused != nullptr) {
      refused->push_back(TextOf(name));
    }
  }
  return !error;
}

WholeFile ReadWholeFile(const std::string& path, int64_t max_bytes, std::vector<uint8_t>* bytes,
                        int64_t* length) {
  bytes->clear();
  *length = -1;
  switch (KindOfEntry(path)) {
    case EntryKind::kMissing:
      return WholeFile::kMissing;
    case EntryKind::kFolder:
      return WholeFile::kFolder;
    case EntryKind::kOther:
      return WholeFile::kNotAFile;
    case EntryKind::kFile:
      break;
  }
  std::FILE* file = OpenForReading(path.c_str());
  if (file == nullptr) return WholeFile::kNotRead;
  *length = FileLength(file);
  WholeFile outcome = WholeFile::kRead;
  if (*length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    outcome = WholeFile::kNotRead;
  } else if (*length == 0) {
    outcome = WholeFile::kEmpty;
  } else if (*length > max_bytes) {
    outcome = WholeFile::kTooLong;
  } else {
    bytes->resize(static_cast<std::size_t>(*length));
    if (std::fread(bytes->data(), 1, bytes->size(), file) != bytes->size()) {
      outcome = WholeFile::kNotRead;
    }
  }
  std::fclose(file);
  if (outcome != WholeFile::kRead) bytes->clear();
  return outcome;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : TextOf(PathOf(folder) / PathOf(name));
}

std::string PathName(const std::string& path) { return TextOf(PathOf(path).filename()); }

std::string ParentPath(const std::string& path) { return TextOf(PathOf(path).parent_path()); }

std::string PathExtension(const std::string& path) {
  return TextOf(PathOf(path).filename().extension());
}

bool RemoveFile(const std::string& path) {
  std::error_code error;
  fs::remove(PathOf(path), error);
  return !error;
}

bool RenameEntry(const std::string& from, const std::string& to) {
  std::error_code error;
  if (fs::exists(fs::symlink_status(PathOf(to), error))) return false;
  fs::rename(PathOf(from), PathOf(to), error);
  return !error;
}

std::optional<uint64_t> TemporaryFileProcess(const std::string& name, const std::string& base) {
  const std::string stem = base + ".tmp";
  if (base.empty() || name.compare(0, stem.size(), stem) != 0) return std::nullopt;
  const char* at = name.data() + stem.size();
  const char* end = name.data() + name.size();
  uint64_t process = 0, serial = 0;
  const auto [after_process, process_error] = std::from_chars(at, end, process);
  if (process_error != std::errc() || after_process == at || after_process == end ||
      *after_process != '-') {
    return std::nullopt;
  }
  const auto [after_serial, serial_error] = std::from_chars(after_process + 1, end, serial);
  if (serial_error != std::errc() || after_serial == after_process + 1 || after_serial != end) {
    return std::nullopt;
  }
  return process;
}

int RemoveStaleTemporaryFiles(const std::string& path) {
  const fs::path target = PathOf(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string base;
  if (!NameOf(target.filename(), &base)) return 0;
  const auto day_ago = fs::file_time_type::clock::now() - std::chrono::hours(24);
  int removed = 0;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string name;
    if (!NameOf(it->path().filename(), &name)) continue;
    const std::optional<uint64_t> process = TemporaryFileProcess(name, base);
    std::error_code entry_error;
    // A link, a folder or anything else of that name is no file of ours.
    if (!process || !it->is_regular_file(entry_error) || it->is_symlink(entry_error)) continue;
    const auto written = it->last_write_time(entry_error);
    if (entry_error) continue;
    if (written > day_ago && ProcessRunning(*process)) continue;
    if (fs::remove(it->path(), entry_error)) ++removed;
  }
  return removed;
}

}  // namespace platform
