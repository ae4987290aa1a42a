// The path texts, whose separators and roots are the system's own: the
// standard library's filesystem, with no system call, so that every form
// of the platform layer (the in-memory one of the fuzz targets among them)
// shares them.
#include <charconv>

#include "platform/path_text.h"
#include "platform/platform.h"

namespace platform {

std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : TextOf(PathOf(folder) / PathOf(name));
}

std::string PathName(const std::string& path) { return TextOf(PathOf(path).filename()); }

std::string ParentPath(const std::string& path) { return TextOf(PathOf(path).parent_path()); }

std::string PathExtension(const std::string& path) {
  return TextOf(PathOf(path).filename().extension());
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

}  // namespace platform
