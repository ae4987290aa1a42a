// Small text helpers of the companion programs' messages and options.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

#include "messages/message_codes.h"

namespace companion {

/// Why a name that the system gave is refused: one that UTF-16 cannot turn
/// into UTF-8 (an unpaired surrogate, which Windows allows), so that no
/// program's path can hold it and no file is opened in its place.
inline std::string NameNotUnicode() { return messages::Text(msg::name_not_unicode()); }

/// What the companions' last line says of the faces written and left alone:
/// "Wrote 2 face bitmaps and left 1 existing one alone (--force replaces
/// it)"; the hint stands only for faces left alone without --force.
inline std::string WroteAndKept(long written, long kept, bool force) {
  return messages::Text(kept > 0 && !force ? msg::wrote_and_kept_hint(written, kept)
                                           : msg::wrote_and_kept(written, kept));
}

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

/// A whole number from text of 1 to 12 digits and nothing else (no sign,
/// no space); false for any other text.
inline bool WholeNumber(const std::string& text, int64_t* value) {
  if (text.empty() || text.size() > 12) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return std::from_chars(text.data(), text.data() + text.size(), *value).ec == std::errc();
}

}  // namespace companion
