/*
 * Turns a companion program's arguments into a ParseResult: run, show a text or report an error.
 * ChooseLanguage has to run before MakeApp, because MakeApp and HelpFormatter look up their words
 * as they build the App. Parse then answers help and version itself, hands the rest to CLI11 and
 * rewords its errors through Worded. Show prints the outcome and gives the exit status.
 */
#include "companion/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>

#include "companion/text.h"
#include "messages/message_codes.h"
#include "platform/platform.h"

namespace companion {

namespace {

// CLI11's help, led by the program's own usage line.
class HelpFormatter : public CLI::Formatter {
 public:
  explicit HelpFormatter(std::string usage) : usage_(std::move(usage)) {
    column_width(24);
    label("Options", messages::Text(msg::cli_label_options()));
    label("Positionals", messages::Text(msg::cli_label_positionals()));
    label("REQUIRED", messages::Text(msg::cli_label_required()));
  }

  // The line comes from ProgramText, not from the options that CLI11 knows, so a new option has to
  // be written into that text as well.
  std::string make_usage(const CLI::App*, std::string) const override {
    return messages::Text(msg::cli_usage(usage_)) + "\n";
  }

  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    std::ostringstream out;
    out << make_usage(app, name) << "\n" << make_description(app);
    out << make_positionals(app) << make_groups(app, mode) << "\n" << make_footer(app);
    return out.str();
  }

 private:
  std::string usage_;
};

// Compares whole arguments, so an "-h" bundled with other short flags is not seen here, while a
// flag standing where a value belongs does count, as in "--lang --help".
bool Given(const std::vector<std::string>& arguments, const char* flag) {
  // Behind "--" every argument is a name, not an option.
  const auto end = std::find(arguments.begin(), arguments.end(), "--");
  return std::find(arguments.begin(), end, flag) != end;
}

/// The text after "PREFIX" in CLI11's words of an error, or nothing.
std::optional<std::string> After(const std::string& what, const std::string& prefix) {
  if (what.rfind(prefix, 0) != 0) return std::nullopt;
  return what.substr(prefix.size());
}

/// The text before "SUFFIX" in CLI11's words of an error, or nothing.
std::optional<std::string> Before(const std::string& what, const std::string& suffix) {
  // The "<=" also refuses a text that is the suffix alone, so a returned name has at least one
  // character.
  if (what.size() <= suffix.size() ||
      what.compare(what.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return std::nullopt;
  }
  return what.substr(0, what.size() - suffix.size());
}

/// An error of CLI11's own in the messages' language; one whose words are
/// not known stays as CLI11 says it.
std::string Worded(const CLI::ParseError& error) {
  const std::string what = error.what();
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    if (const auto option = Before(what, " is required")) {
      return messages::Text(msg::cli_required(*option));
    }
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    if (const auto flag = Before(what, " was given a disallowed flag override")) {
      return messages::Text(msg::cli_flag_value(*flag));
    }
    // "OPTION: 1 required TYPE missing"
    if (const auto head = Before(what, " missing")) {
      // In "--lang: 1 required en|ja" the colon is at 6 and " required " at 9, so the count is the
      // one character at 8 and the type is "en|ja". Without a colon the second search starts at
      // npos and finds nothing, so the substr calls below are not reached.
      const std::size_t colon = head->find(": ");
      const std::size_t required = head->find(" required ", colon);
      int64_t count = 0;
      if (required != std::string::npos &&
          WholeNumber(head->substr(colon + 2, required - colon - 2), &count)) {
        return messages::Text(msg::cli_value_missing(
            head->substr(0, colon), count, head->substr(required + std::strlen(" required "))));
      }
    }
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    for (const char* prefix : {"The following argument was not expected: ",
                               "The following arguments were not expected: "}) {
      if (const auto names = After(what, prefix)) {
        // The names are joined by single spaces: "a b" holds one space and counts as 2.
        const auto count = 1 + std::count(names->begin(), names->end(), ' ');
        return messages::Text(msg::cli_not_expected(count, *names));
      }
    }
  }
  return what;
}

}  // namespace

const char* Version() { return MUG_VERSION; }

std::unique_ptr<CLI::App> MakeApp(const ProgramText& text) {
  auto app = std::make_unique<CLI::App>(text.description, text.program);
  app->formatter(std::make_shared<HelpFormatter>(text.usage));
  app->footer(text.footer);
  // An option copies these defaults when it is created, so they must be set before the flags and
  // options below and before those a program adds.
  app->option_defaults()->group(messages::Text(msg::cli_label_options()));
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app->option_defaults()->disable_flag_override();
  app->set_help_flag("-h,--help", messages::Text(msg::cli_help()));
  app->set_version_flag("--version", text.program + " " + Version(),
                        messages::Text(msg::cli_version()));
  // Taken before the options are parsed (ChooseLanguage), so that the help
  // and every message are in it; here so that the parse accepts it.
  app->add_option_function<std::string>(
         "--lang", [](const std::string&) {}, messages::Text(msg::cli_lang()))
      ->type_name("en|ja");
  return app;
}

CLI::Validator NonEmptyPath() {
  return CLI::Validator(
      [](std::string& path) {
        // CLI11 takes a returned text as the reason for refusal, and one without characters as
        // acceptance.
        return path.empty() ? messages::Text(msg::cli_path_empty()) : std::string();
      },
      "");
}

ParseResult Parse(CLI::App& app, const std::vector<std::string>& arguments) {
  // --help and --version win over everything else on the line, even over a
  // fault that CLI11 would find first.
  if (Given(arguments, "--help") || Given(arguments, "-h")) {
    return {ParseOutcome::kShown, app.help()};
  }
  if (Given(arguments, "--version")) {
    return {ParseOutcome::kShown, app.get_name() + " " + Version() + "\n"};
  }
  // CLI11 takes the arguments last one first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  // Help requests that Given missed arrive as exceptions. CallForHelp and CallForVersion derive
  // from ParseError, so they must be caught before it, or a request for help would end as a usage
  // error.
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return {ParseOutcome::kShown, app.help()};
  } catch (const CLI::CallForVersion&) {
    return {ParseOutcome::kShown, app.get_name() + " " + Version() + "\n"};
  } catch (const CLI::ParseError& error) {
    return UsageError(app, Worded(error));
  }
  return {};
}

int Show(const ParseResult& result, std::FILE* out, std::FILE* err) {
  // Expects kShown or kError; a kRun result would be handled as an error.
  const bool shown = result.outcome == ParseOutcome::kShown;
  // The text can hold the user's own arguments, so it goes through "%s" and a percent sign in it
  // is not read as a format.
  platform::Print(shown ? out : err, "%s", result.text.c_str());
  std::fflush(shown ? out : err);
  return shown ? kExitOk : kExitUsage;
}

ParseResult UsageError(const CLI::App& app, const std::string& message) {
  const std::string& program = app.get_name();
  return {ParseOutcome::kError,
          program + ": " + message + "\n" + messages::Text(msg::cli_try_help(program)) + "\n"};
}

std::optional<ParseResult> ChooseLanguage(const std::string& program,
                                          const std::vector<std::string>& arguments) {
  const auto end = std::find(arguments.begin(), arguments.end(), "--");
  std::optional<std::string> chosen;
  for (auto at = arguments.begin(); at != end; ++at) {
    // A "--lang" with no argument after it before "--" chooses nothing here and is left to the
    // parse.
    if (*at == "--lang" && at + 1 != end) {
      chosen = *(at + 1);
    } else if (const auto value = After(*at, "--lang=")) {
      chosen = *value;
    }
  }
  if (!chosen) return std::nullopt;
  const std::optional<messages::Language> language = messages::LanguageOfTag(*chosen);
  // The tag must come back exactly as it was given, so a looser spelling is refused even if
  // LanguageOfTag knows it. The error is worded in the language set so far.
  if (!language || messages::LanguageTag(*language) != *chosen) {
    const std::string message = "--lang: " + messages::Text(msg::lang_unknown(*chosen));
    return ParseResult{ParseOutcome::kError, program + ": " + message + "\n" +
                                                 messages::Text(msg::cli_try_help(program)) + "\n"};
  }
  messages::SetLanguage(*language);
  return std::nullopt;
}

}  // namespace companion
