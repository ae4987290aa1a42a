// What of the platform layer the standard library's filesystem gives the
// same way on every system: folders, and the files' kinds, lists, reads,
// removals and renames (the path texts are platform_paths.cc's).
#include <charconv>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/path_text.h"
#include "platform/platform.h"

namespace platform {

namespace fs = std::filesystem;

// Looks twice: EntryExists counts a symbolic link itself, while fs::status follows it. A link with
// a lost target therefore passes the first test, matches neither kind below and ends as kOther. A
// status query that fails ends there too, since error is not read.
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
  // Judged by what is there now, not by create_directories, which returns false for a folder that
  // already existed.
  return fs::is_directory(folder, error);
}

// Appends to names without clearing it; when the listing breaks off midway, the names found so far
// stay there although false is returned.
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
  // A failed increment also ends the loop, so only error tells a full listing from a broken one.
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
  // Measuring can leave the stream at its end, so it is rewound before the read.
  if (*length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    outcome = WholeFile::kNotRead;
  } else if (*length == 0) {
    // With max_bytes 10, a length of 0 gives kEmpty, 10 is read and 11 gives kTooLong, with
    // *length still telling the caller 11.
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

bool RemoveFile(const std::string& path) {
  std::error_code error;
  fs::remove(PathOf(path), error);
  return !error;
}

bool RenameEntry(const std::string& from, const std::string& to) {
  std::error_code error;
  // symlink_status does not follow links, so even a dangling link at to counts as taken. The test
  // is needed because a POSIX rename silently replaces an existing file.
  if (fs::exists(fs::symlink_status(PathOf(to), error))) return false;
  fs::rename(PathOf(from), PathOf(to), error);
  return !error;
}

int RemoveStaleTemporaryFiles(const std::string& path) {
  const fs::path target = PathOf(path);
  // A bare name has no parent path, and an empty path cannot be listed.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string base;
  if (!NameOf(target.filename(), &base)) return 0;
  const auto day_ago = fs::file_time_type::clock::now() - std::chrono::hours(24);
  int removed = 0;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string name;
    if (!NameOf(it->path().filename(), &name)) continue;
    // For base "0001.bmp", the name "0001.bmp.tmp4120-2" gives 4120.
    const std::optional<uint64_t> process = TemporaryFileProcess(name, base);
    // Kept apart from error, so that trouble with one entry does not end the walk.
    std::error_code entry_error;
    // A link, a folder or anything else of that name is no file of ours.
    if (!process || !it->is_regular_file(entry_error) || it->is_symlink(entry_error)) continue;
    const auto written = it->last_write_time(entry_error);
    if (entry_error) continue;
    // Kept only when both hold: written 2 hours ago by a running process stays, 30 hours ago goes
    // even if that id runs, as ids are reused.
    if (written > day_ago && ProcessRunning(*process)) continue;
    if (fs::remove(it->path(), entry_error)) ++removed;
  }
  return removed;
}

}  // namespace platform
