// The part of the platform layer that the standard library's filesystem
// gives the same way on every system: folders, and the path texts whose
// separators and roots are the system's own.
#include <filesystem>
#include <system_error>

#include "platform/platform.h"

namespace platform {

namespace fs = std::filesystem;

EntryKind KindOfEntry(const std::string& path) {
  // A symbolic link whose target is gone is an entry all the same.
  if (!EntryExists(path.c_str())) return EntryKind::kMissing;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (fs::is_directory(status)) return EntryKind::kFolder;
  if (fs::is_regular_file(status)) return EntryKind::kFile;
  return EntryKind::kOther;
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool MakeFolders(const std::string& path) {
  if (path.empty()) return true;
  std::error_code error;
  fs::create_directories(path, error);
  return fs::is_directory(path, error);
}

bool ListFolder(const std::string& path, std::vector<std::string>* names) {
  std::error_code error;
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    names->push_back(it->path().filename().string());
  }
  return !error;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : (fs::path(folder) / name).string();
}

std::string ParentPath(const std::string& path) { return fs::path(path).parent_path().string(); }

std::string PathExtension(const std::string& path) {
  return fs::path(path).filename().extension().string();
}

}  // namespace platform
