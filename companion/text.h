// Small text helpers of the companion programs' messages and options.
#pragma once

#include <string>

namespace companion {

/// Why a name that the system gave is refused: one that UTF-16 cannot turn
/// into UTF-8 (an unpaired surrogate, which Windows allows), so that no
/// program's path can hold it and no file is opened in its place.
inline constexpr const char kNameNotUnicode[] =
    "the name is not valid Unicode (it holds a lone surrogate) and cannot be used; rename it";

/// The path in double quotes, as the messages name files and folders.
inline std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

/// The text with its ASCII capitals made small; other bytes (UTF-8 among
/// them) stay as they are.
inline std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace companion
