// UTF-8 and UTF-16, the Win32 form's edge: inside the programs every path
// is UTF-8, and the system's wide calls take UTF-16. Defined in
// platform_win32.cc; for platform/'s own Windows code alone.
#pragma once

#include <string>

namespace platform {

/// The UTF-16 of a UTF-8 text. (The programs' texts are UTF-8: those from
/// the system were made by Utf8FromWide, the others are ASCII.)
std::wstring WideFromUtf8(const std::string& utf8);

/// The UTF-8 of a UTF-16 text. False, with *utf8 empty, when it holds an
/// unpaired surrogate, which Windows allows in names and UTF-8 cannot hold:
/// such a name is refused, never turned into another one.
bool Utf8FromWide(const std::wstring& wide, std::string* utf8);

/// The UTF-8 of a UTF-16 text for a message: an unpaired surrogate becomes
/// U+FFFD, so that the name can be shown, but not used.
std::string ShownUtf8FromWide(const std::wstring& wide);

}  // namespace platform
