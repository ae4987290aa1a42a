// What of the platform layer the standard library's filesystem gives the
// same way on every system: folders, and the path texts whose
// separators and roots are the system's own.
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

std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : TextOf(PathOf(folder) / PathOf(name));
}

std::string PathName(const std::string& path) { return TextOf(PathOf(path).filename()); }

std::string ParentPath(const std::string& path) { return TextOf(PathOf(path).parent_path()); }

std::string PathExtension(const std::string& path) {
  return TextOf(PathOf(path).filename().extension());
}

}  // namespace platform
