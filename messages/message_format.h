// Messages in a small part of ICU's MessageFormat: the form of every
// message of the catalogues (messages/en.json, messages/ja.json), which the
// programs and the studio's page (studio/page/messages.js) read alike.
//
//   text                     as it is
//   {name}                   the parameter's value
//   {name, plural, =0 {...} one {...} other {...}}
//                            the branch of the count's exact value (=N)
//                            or else of its plural category in the
//                            language (zero, one, two, few, many, other;
//                            other is required), in which # is the count
//
// A brace is never literal; a parameter's name is [a-z][a-z0-9_]*. The
// catalogues' own checks (CatalogueProblems) run when the build makes them
// into the programs and again in the tests.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace messages {

struct Message;

/// A parameter's value: a number (a count, a face number), text (a file
/// name, UTF-8), another message (a reason; messages/messages.h), or a
/// list of values ("2, 5 and 7", worded by the catalogue's list_last and
/// list_separator). FormatMessage shows text and numbers; messages::Text
/// words the messages and lists first.
struct Value {
  Value(const char* text) : text(text) {}
  Value(std::string text) : text(std::move(text)) {}
  Value(std::string_view text) : text(text) {}
  template <typename Number, typename = std::enable_if_t<std::is_integral_v<Number>>>
  Value(Number number) : number(static_cast<int64_t>(number)), is_number(true) {}
  Value(const Message& message);  // messages.cc
  Value(std::vector<Value> list) : list(std::move(list)), is_list(true) {}

  std::string text;
  int64_t number = 0;
  bool is_number = false;
  std::shared_ptr<const Message> message;
  std::vector<Value> list;
  bool is_list = false;
};

using Arguments = std::vector<std::pair<const char*, Value>>;

/// The plural category of a count in a language ("one", "other"...).
using PluralRule = const char* (*)(int64_t count);

/// The parameters a message names, in the order they first appear, and
/// (where asked) those whose value it shows, not only chooses its words by;
/// false, with the reason, for a message that is not of the form above.
bool MessageParameters(std::string_view message, std::vector<std::string>* parameters,
                       std::string* reason, std::set<std::string>* shown = nullptr);

/// The message with its parameters put in (a message of the form above; a
/// parameter that the arguments lack is left as {name}).
std::string FormatMessage(std::string_view message, const Arguments& arguments, PluralRule plural);

/// What is wrong with a language's catalogue against the reference one
/// (English), one line each: a code that either lacks, a message not of
/// the form above, a parameter that the reference has not, a value that
/// the reference shows and the language leaves out (it may leave out a
/// count that the reference only chooses its words by), a code that is no
/// name ([a-z][a-z0-9_]*). Empty when nothing is.
std::vector<std::string> CatalogueProblems(const std::map<std::string, std::string>& reference,
                                           const std::map<std::string, std::string>& language,
                                           const std::string& language_name);

}  // namespace messages
