/*
 * Words a message by finding its code in the built-in table and formatting the entry's text with
 * the language's plural rule. Arguments that are themselves messages or lists are turned into text
 * first, by going back through the same path in the same language. The pseudo-language has no text
 * of its own: it is made from the finished English. The current language is one value for the
 * whole process, taken from the platform when first needed unless it has been set before.
 */
#include "messages/messages.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>

#include "messages/messages_data.h"
#include "platform/platform.h"

namespace messages {

namespace {

// Only 1 is "one"; 0 is "other", hence "left 0 existing ones alone".
const char* EnglishPlural(int64_t count) { return count == 1 ? "one" : "other"; }
const char* JapanesePlural(int64_t) { return "other"; }

// A Language as its number, or -1 while none has been set or looked up. Atomic because any thread
// may word a message.
std::atomic<int> g_language{-1};

// A binary search, which works only while the entries stand in strcmp's order.
const data::Entry* Find(const char* code) {
  const data::Entry* end = data::kEntries + data::kEntryCount;
  const data::Entry* found = std::lower_bound(
      data::kEntries, end, code,
      [](const data::Entry& entry, const char* key) { return std::strcmp(entry.code, key) < 0; });
  // lower_bound gives the first entry not less than the code, which may be a different one or the
  // end, so equality is checked.
  return found != end && std::strcmp(found->code, code) == 0 ? found : nullptr;
}

/// The arguments with each message and list among them worded, so that
/// FormatMessage shows them: a nested message in the same language, a list
/// with the language's separators (unbracketed in the pseudo-language,
/// whose brackets go round the whole).
Arguments Worded(Language language, const Arguments& arguments);

std::string WordedValue(Language language, const Value& value) {
  if (value.message) return Text(language, *value.message);
  if (!value.is_list) return value.is_number ? std::to_string(value.number) : value.text;
  // The separators are worded in English for the pseudo-language, or each would bring its own
  // brackets into the list.
  const Language words = language == Language::kPseudo ? Language::kEnglish : language;
  std::string text;
  for (std::size_t i = 0; i < value.list.size(); ++i) {
    const std::string item = WordedValue(language, value.list[i]);
    // The text grows from the left: 2, 5, 7 goes "2", then "2, 5" with list_separator, then
    // list_last joins that as rest with "7" as last: "2, 5 and 7". One item stands alone and an
    // empty list gives empty text.
    if (i == 0) {
      text = item;
    } else if (i + 1 == value.list.size()) {
      text = Text(words, Message{"list_last", {{"rest", text}, {"last", item}}});
    } else {
      text += Text(words, Message{"list_separator", {}});
      text += item;
    }
  }
  return text;
}

Arguments Worded(Language language, const Arguments& arguments) {
  Arguments worded;
  worded.reserve(arguments.size());
  for (const auto& [name, value] : arguments) {
    if (value.message || value.is_list) {
      worded.emplace_back(name, WordedValue(language, value));
    } else {
      worded.emplace_back(name, value);
    }
  }
  return worded;
}

}  // namespace

// Defined here because Message is only declared where Value is. The message is copied once, and
// copies of the Value share that copy.
Value::Value(const Message& message) : message(std::make_shared<const Message>(message)) {}

Value NumberList(const std::vector<int32_t>& numbers) {
  std::vector<Value> list;
  list.reserve(numbers.size());
  for (const int32_t n : numbers) list.emplace_back(n);
  return Value(std::move(list));
}

std::optional<Language> LanguageOfTag(std::string_view tag) {
  // The language is the tag's first part: "ja" of "ja_JP.UTF-8" and "ja-JP".
  const std::size_t end = tag.find_first_of("_-.@");
  std::string first(tag.substr(0, end));
  // Folds ASCII capitals by hand, so the result does not hang on the locale.
  for (char& c : first) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (first == "en") return Language::kEnglish;
  if (first == "ja") return Language::kJapanese;
  if (first == "qps") return Language::kPseudo;
  return std::nullopt;
}

const char* LanguageTag(Language language) {
  switch (language) {
    case Language::kJapanese:
      return "ja";
    case Language::kPseudo:
      return "qps";
    case Language::kEnglish:
      break;
  }
  return "en";
}

Language CurrentLanguage() {
  int language = g_language.load();
  // The platform is asked only while nothing is stored. A tag that is none of the three languages
  // gives English.
  if (language < 0) {
    language =
        static_cast<int>(LanguageOfTag(platform::UserLanguageTag()).value_or(Language::kEnglish));
    g_language.store(language);
  }
  return static_cast<Language>(language);
}

void SetLanguage(Language language) { g_language.store(static_cast<int>(language)); }

std::string Text(const Message& message) { return Text(CurrentLanguage(), message); }

std::string Text(Language language, const Message& message) {
  const data::Entry* entry = Find(message.code);
  if (entry == nullptr) return message.code;  // message_codes.h makes only codes that are there
  // Most of the work is skipped for plain arguments: they go to FormatMessage as they are, and
  // only a message or a list among them calls for a worded copy.
  const bool nested = std::any_of(
      message.arguments.begin(), message.arguments.end(),
      [](const auto& argument) { return argument.second.message || argument.second.is_list; });
  const Arguments worded = nested ? Worded(language, message.arguments) : Arguments();
  const Arguments& arguments = nested ? worded : message.arguments;
  if (language == Language::kJapanese) {
    return FormatMessage(entry->ja, arguments, JapanesePlural);
  }
  const std::string english = FormatMessage(entry->en, arguments, EnglishPlural);
  return language == Language::kPseudo ? Pseudo(english) : english;
}

std::string Pseudo(std::string_view text) {
  // The padding counts characters, not bytes: a name's UTF-8 letters are
  // one each. A message of several lines is bracketed line by line, so
  // that each line shows where it came from.
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = text.find('\n', from);
    const std::string_view line =
        text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
    // An empty line gets no brackets, but its line break is still kept.
    if (!line.empty()) {
      const auto characters =
          static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) {
            // UTF-8 continuation bytes have 10 as their top bits; counting the others counts the
            // characters.
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
          }));
      out += '[';
      out += line;
      out += ' ';
      // Two fifths of the characters, rounded up: 10 characters give 24 / 5 = 4 tildes, and 1
      // gives 6 / 5 = 1.
      out.append((characters * 2 + 4) / 5, '~');
      out += ']';
    }
    if (end == std::string_view::npos) break;
    out += '\n';
    from = end + 1;
  }
  return out;
}

// The messages come unformatted, with their braces. The pseudo-language gets the plain English
// ones, since brackets are added only once a message is worded.
std::map<std::string, std::string> Catalogue(Language language) {
  std::map<std::string, std::string> catalogue;
  for (std::size_t i = 0; i < data::kEntryCount; ++i) {
    const data::Entry& entry = data::kEntries[i];
    catalogue.emplace(entry.code, language == Language::kJapanese ? entry.ja : entry.en);
  }
  return catalogue;
}

}  // namespace messages
