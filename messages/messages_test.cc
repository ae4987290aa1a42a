// The catalogues as built in: complete, and worded in each language; the
// checks that keep them so, on catalogues with each fault.
#include "messages/messages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "messages/message_codes.h"

namespace {

using messages::Language;

TEST(Messages, EveryCodeHasAMessageInEveryLanguage) {
  const auto english = messages::Catalogue(Language::kEnglish);
  const auto japanese = messages::Catalogue(Language::kJapanese);
  EXPECT_FALSE(english.empty());
  const std::vector<std::string> problems =
      messages::CatalogueProblems(english, japanese, "Japanese");
  // gtest evaluates what is streamed only when the expectation fails, so front() is not called on
  // an empty list. The same holds for the other uses below.
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST(Messages, TheChecksFindEachFault) {
  // The three messages differ in how they use a parameter: wrote shows its count through #,
  // not_expected only chooses its words by count, and bank shows plain text. So the complete
  // catalogue may drop count from not_expected but not from wrote.
  const std::map<std::string, std::string> reference = {
      {"wrote", "Wrote {count, plural, one {# face} other {# faces}}"},
      {"not_expected", "{count, plural, one {The argument} other {The arguments}} {names}"},
      {"bank", "the bank \"{bank}\""},
  };
  // Each catalogue strays from the reference in at most one way, so that the first problem in the
  // list is the one meant.
  const struct {
    const char* what;
    std::map<std::string, std::string> language;
    std::string problem;  // "" for none; else what the first problem begins with
  } cases[] = {
      {"complete",
       {{"wrote", "{count} 個"}, {"not_expected", "引数 {names}"}, {"bank", "{bank}"}},
       ""},
      {"a code missing", {{"wrote", "{count} 個"}, {"not_expected", "引数 {names}"}}, "bank: no "},
      {"a code too many",
       {{"wrote", "{count}"}, {"not_expected", "{names}"}, {"bank", "{bank}"}, {"more", "x"}},
       "more: in Japanese"},
      {"a parameter the code has not",
       {{"wrote", "{count} {face}"}, {"not_expected", "{names}"}, {"bank", "{bank}"}},
       "wrote: the Japanese message has {face}"},
      {"a shown value left out",
       {{"wrote", "顔"}, {"not_expected", "{names}"}, {"bank", "{bank}"}},
       "wrote: the Japanese message leaves out {count}"},
      {"not well formed",
       {{"wrote", "{count"}, {"not_expected", "{names}"}, {"bank", "{bank}"}},
       "wrote: the Japanese message is not well formed"},
      {"a plural with no other",
       {{"wrote", "{count, plural, one {#}}"}, {"not_expected", "{names}"}, {"bank", "{bank}"}},
       "wrote: the Japanese message is not well formed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> problems =
        messages::CatalogueProblems(reference, c.language, "Japanese");
    if (c.problem.empty()) {
      EXPECT_TRUE(problems.empty()) << problems.front();
    } else {
      // An ASSERT, not an EXPECT, because front() on the next line needs a problem to be there;
      // the test stops here otherwise.
      ASSERT_FALSE(problems.empty());
      // Searching backwards from position 0 can match only at the very start, so this asks whether
      // the problem begins with the expected words and leaves the rest, such as the parser's
      // reason, free.
      EXPECT_EQ(problems.front().rfind(c.problem, 0), 0u) << problems.front();
    }
  }
  // Both catalogues hold the same code and message, so the name with its capitals and hyphen is
  // the only thing to object to.
  EXPECT_FALSE(messages::CatalogueProblems({{"Bad-Name", "x"}}, {{"Bad-Name", "x"}}, "ja").empty());
}

// Goes through the whole path: the generated msg functions make the messages, and Text words them
// from the built-in catalogues. A change to the wording of one of these messages in the JSON files
// therefore has to be made here too.
TEST(Messages, EachKindWordedInEachLanguage) {
  // The tildes can be worked out from Pseudo. "empty file" has 10 characters and gets 4. That
  // makes "[empty file ~~~~]", 17 characters, and with "a.png: " before it the outer line has 24,
  // which gives (48 + 4) / 5 = 10.
  const struct {
    Language language;
    messages::Message message;
    std::string text;
  } cases[] = {
      {Language::kEnglish, msg::wrote_and_kept(1, 0),
       "Wrote 1 face bitmap and left 0 existing ones alone"},
      {Language::kEnglish, msg::wrote_and_kept(783, 1),
       "Wrote 783 face bitmaps and left 1 existing one alone"},
      {Language::kJapanese, msg::wrote_and_kept(783, 1),
       "顔ビットマップを 783 個書き出し、既存の 1 個をそのまま残しました"},
      {Language::kEnglish, msg::export_writing("顔/ミスター.s5"),
       "Writing face bitmaps into \"顔/ミスター.s5\""},
      {Language::kJapanese, msg::export_writing("顔/ミスター.s5"),
       "顔ビットマップを \"顔/ミスター.s5\" に書き出し中"},
      {Language::kEnglish, msg::export_progress(300, 783), "300 of 783 faces"},
      {Language::kJapanese, msg::export_progress(300, 783), "300 / 783 顔"},
      // The drop's question, whose two counts choose their words alike.
      {Language::kEnglish, msg::convert_replace(1, "顔"),
       "1 face exists already in 顔: replace it? [y/N] "},
      {Language::kEnglish, msg::convert_replace(12, "mug_3bit"),
       "12 faces exist already in mug_3bit: replace them? [y/N] "},
      {Language::kJapanese, msg::convert_replace(12, "顔"),
       "顔 にはすでに 12 個の顔があります。置き換えますか？ [y/N] "},
      // A reason inside a message is worded in the same language, and a
      // list with the language's separators (the pseudo-language's
      // brackets round each message, the list unbracketed).
      {Language::kEnglish, msg::page_file_failed("a.png", msg::picture_corrupt_file("PNG")),
       "a.png: truncated or corrupt PNG file"},
      {Language::kJapanese, msg::page_file_failed("a.png", msg::picture_corrupt_file("PNG")),
       "a.png：PNG ファイルが途中で切れているか、壊れています"},
      {Language::kPseudo, msg::page_file_failed("a.png", msg::picture_empty_file()),
       "[a.png: [empty file ~~~~] ~~~~~~~~~~]"},
      {Language::kEnglish, msg::studio_journal_damaged_left_out(3, messages::NumberList({2, 5, 7})),
       "Records 2, 5 and 7 of it, damaged, were left out."},
      {Language::kEnglish, msg::studio_journal_damaged_left_out(2, messages::NumberList({2, 5})),
       "Records 2 and 5 of it, damaged, were left out."},
      {Language::kEnglish, msg::studio_journal_damaged_left_out(1, messages::NumberList({9})),
       "Record 9 of it, damaged, was left out."},
      {Language::kJapanese,
       msg::studio_journal_damaged_left_out(3, messages::NumberList({2, 5, 7})),
       "そのうち壊れている記録 2、5、7 は除きました。"},
      {Language::kPseudo, msg::studio_journal_damaged_left_out(2, messages::NumberList({2, 5})),
       "[Records 2 and 5 of it, damaged, were left out. ~~~~~~~~~~~~~~~~~~~]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(messages::Text(c.language, c.message), c.text);
  }
}

TEST(Messages, ThePseudoLanguageBracketsEachLineAndMakesItLonger) {
  const std::string english = messages::Text(Language::kEnglish, msg::export_description());
  const std::string pseudo = messages::Text(Language::kPseudo, msg::export_description());
  // The test needs a message of several lines; with a single one the bracketing line by line would
  // not be tried at all.
  ASSERT_NE(english.find('\n'), std::string::npos);
  std::size_t from = 0;
  for (std::size_t line = 0; from <= pseudo.size(); ++line) {
    // find gives npos on the last line, which min turns into the text's size. Then from becomes
    // size + 1 and the loop ends.
    const std::size_t end = std::min(pseudo.find('\n', from), pseudo.size());
    const std::string text = pseudo.substr(from, end - from);
    // front() and back() need a line with something in it, and Pseudo leaves empty lines empty. So
    // export_description must have no blank line and no line break at its end.
    EXPECT_EQ(text.front(), '[') << text;
    EXPECT_EQ(text.back(), ']') << text;
    from = end + 1;
  }
  // The ratio of 1.4 in whole numbers. It compares bytes while the padding goes by characters, a
  // tilde being one byte, so it suits a description that is nearly all ASCII.
  EXPECT_GE(pseudo.size() * 10, english.size() * 14);
  // One character gives (2 + 4) / 5 = 1 tilde. Counting its three bytes would give (6 + 4) / 5 =
  // 2.
  EXPECT_EQ(messages::Pseudo("顔"), "[顔 ~]");  // characters are counted, not bytes
}

// The forms of a message, as the page's messages.js must give them too
// (its test reads the same cases).
TEST(Messages, FormsOfAMessage) {
  std::ifstream in(MUG_FORMAT_CASES);
  const nlohmann::json cases = nlohmann::json::parse(in);
  // With no cases the loop below would check nothing and the test would still pass.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const std::string message = c["message"];
    const std::string language = c["language"];
    std::vector<std::string> names;
    messages::Arguments arguments;
    // All the names are gathered before any argument is made, because Arguments keeps only the
    // pointer from c_str(). Adding to this vector later could move the strings and leave those
    // pointers dangling.
    for (const auto& [name, value] : c["arguments"].items()) names.push_back(name);
    for (const std::string& name : names) {
      const auto& value = c["arguments"][name];
      // The kind of the JSON value decides the kind of the argument: a number can choose a
      // plural's branch by its size, while text would choose as 0.
      if (value.is_number()) {
        arguments.emplace_back(name.c_str(), value.get<int64_t>());
      } else {
        arguments.emplace_back(name.c_str(), value.get<std::string>());
      }
    }
    // The plural rules are written out again because those in messages.cc are local to that file.
    // A lambda that captures nothing converts to the function pointer PluralRule asks for.
    const std::string english = messages::FormatMessage(
        message, arguments, [](int64_t n) { return n == 1 ? "one" : "other"; });
    // Takes the same steps as messages::Text, but on a message from the cases rather than one
    // found by its code. A language other than "ja" or "qps" is worded as English.
    const std::string text =
        language == "ja"
            ? messages::FormatMessage(message, arguments, [](int64_t) { return "other"; })
        : language == "qps" ? messages::Pseudo(english)
                            : english;
    EXPECT_EQ(text, c["text"].get<std::string>()) << message;
  }
}

// The cases cover both separators after the language, capitals in the tag, and tags that give no
// language. "jap" is among these because the whole first part has to match, not just its
// beginning. "C" and "POSIX" give nothing here; it is CurrentLanguage that turns nothing into
// English.
TEST(Messages, TheLanguageOfATag) {
  const struct {
    const char* tag;
    std::optional<Language> language;
  } cases[] = {
      {"ja", Language::kJapanese},
      {"ja_JP.UTF-8", Language::kJapanese},
      {"ja-JP", Language::kJapanese},
      {"JA_jp.eucJP", Language::kJapanese},
      {"en", Language::kEnglish},
      {"en_GB.UTF-8", Language::kEnglish},
      {"qps", Language::kPseudo},
      {"C", std::nullopt},
      {"POSIX", std::nullopt},
      {"de_DE.UTF-8", std::nullopt},
      {"", std::nullopt},
      {"jap", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(messages::LanguageOfTag(c.tag), c.language) << c.tag;
}

}  // namespace
