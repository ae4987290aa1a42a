// Every word the companions (mugexport, mugconvert, mugstudio) and the
// studio's page say comes from one catalogue a language: messages/en.json
// and messages/ja.json, code to message (messages/message_format.h). The
// build makes them into each program (messages_data.cc) and a function a
// code (message_codes.h, namespace msg: msg::export_writing(folder) is the
// message export_writing with its parameter), so that a code that is not
// in the catalogues, or a parameter too many or too few, does not compile.
// The page reads the same files, which the studio serves.
//
// The language is the user's (platform::UserLanguageTag: the interface
// language on Windows, LC_ALL, LC_MESSAGES or LANG elsewhere), English
// for any but Japanese, or the one that --lang names. A third, the
// pseudo-language qps, is English in brackets and 40 % longer, for the
// tests to find text that does not come from the catalogue, and layouts
// that do not hold longer words.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "messages/message_format.h"

namespace messages {

enum class Language { kEnglish, kJapanese, kPseudo };

/// A code and its parameters' values; a reason that a function gives, as
/// the catalogue has it, worded where it is shown (Text, or the studio's
/// page from ToJson's form).
struct Message {
  const char* code = "";
  Arguments arguments;
};

/// Face numbers (or any numbers) as a list value: "2, 5 and 7".
Value NumberList(const std::vector<int32_t>& numbers);

/// The language of a tag as --lang or a locale gives it ("ja", "ja_JP.UTF-8",
/// "ja-JP", "en_GB", "qps"); nothing for any other.
std::optional<Language> LanguageOfTag(std::string_view tag);

/// The tag of a language: "en", "ja" or "qps".
const char* LanguageTag(Language language);

/// The language the messages are worded in (the user's until set).
Language CurrentLanguage();
void SetLanguage(Language language);

/// The message worded in the current language, or in the one given.
std::string Text(const Message& message);
std::string Text(Language language, const Message& message);

/// The pseudo-language's form of a text: in brackets, and 40 % longer.
std::string Pseudo(std::string_view text);

/// The catalogue of a language, code to message, as the build made it in.
std::map<std::string, std::string> Catalogue(Language language);

}  // namespace messages
