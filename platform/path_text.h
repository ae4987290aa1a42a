// The programs' path texts as the standard library's filesystem takes
// them, for platform_files.cc and platform_paths.cc only.
#pragma once

#include <filesystem>
#include <string>

#ifdef _WIN32
#include "platform/text_win32.h"
#endif

namespace platform {

namespace fs = std::filesystem;

// A path from the programs' text, and back. On POSIX the bytes as they are;
// on Windows UTF-8, which a path made from a narrow string would take for
// the ANSI code page.
#ifdef _WIN32
inline fs::path PathOf(const std::string& text) { return fs::path(WideFromUtf8(text)); }
inline std::string TextOf(const fs::path& path) { return ShownUtf8FromWide(path.native()); }
#else
inline fs::path PathOf(const std::string& text) { return fs::path(text); }
inline std::string TextOf(const fs::path& path) { return path.native(); }
#endif

// The name of a folder's entry as a program's text; false when it has none
// (Windows: an unpaired surrogate).
inline bool NameOf(const fs::path& name, std::string* text) {
#ifdef _WIN32
  return Utf8FromWide(name.native(), text);
#else
  *text = name.native();
  return true;
#endif
}

}  // namespace platform
