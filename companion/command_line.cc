/*
 * Builds the CLI11 App that a program adds its own options to, then parses the arguments with it
 * and hands back a ParseResult instead of printing or exiting. Help, version and faults all become
 * text with an outcome, and Show picks the stream and the exit status from that outcome. A program
 * calls MakeApp, adds its options, calls Parse, and runs only when the outcome is kRun.
 */
#include "companion/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>

#include "platform/platform.h"

namespace companion {

namespace {

// CLI11's help, led by the program's own usage line.
class HelpFormatter : public CLI::Formatter {
 public:
  explicit HelpFormatter(std::string usage) : usage_(std::move(usage)) { column_width(24); }

  std::string make_usage(const CLI::App*, std::string) const override {
    return "Usage: " + usage_ + "\n";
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

// Matches whole arguments only, so a -h joined with other short flags is not found here but left
// to CLI11's own parse, whose CallForHelp Parse catches.
bool Given(const std::vector<std::string>& arguments, const char* flag) {
  // Behind "--" every argument is a name, not an option.
  const auto end = std::find(arguments.begin(), arguments.end(), "--");
  return std::find(arguments.begin(), end, flag) != end;
}

}  // namespace

const char* Version() { return MUG_VERSION; }

std::unique_ptr<CLI::App> MakeApp(const ProgramText& text) {
  auto app = std::make_unique<CLI::App>(text.description, text.program);
  app->formatter(std::make_shared<HelpFormatter>(text.usage));
  app->footer(text.footer);
  // CLI11 copies these defaults into an option when it is added, so they must be set before the
  // program adds its options.
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app->option_defaults()->disable_flag_override();
  app->set_help_flag("-h,--help", "show this text");
  app->set_version_flag("--version", text.program + " " + Version(), "show the version");
  return app;
}

CLI::Validator NonEmptyPath() {
  return CLI::Validator(
      [](std::string& path) {
        // An empty string tells CLI11 that the value is accepted; other text is the error.
        return path.empty() ? std::string("needs a path that is not empty") : "";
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
  // CallForHelp and CallForVersion derive from ParseError, so they must be caught before it, or a
  // request for help would end as a usage error.
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return {ParseOutcome::kShown, app.help()};
  } catch (const CLI::CallForVersion&) {
    return {ParseOutcome::kShown, app.get_name() + " " + Version() + "\n"};
  } catch (const CLI::ParseError& error) {
    return UsageError(app, error.what());
  }
  return {};
}

int Show(const ParseResult& result, std::FILE* out, std::FILE* err) {
  const bool shown = result.outcome == ParseOutcome::kShown;
  // The text can hold what the user typed, so it is passed as an argument and not as the format,
  // where a % would be misread.
  platform::Print(shown ? out : err, "%s", result.text.c_str());
  std::fflush(shown ? out : err);
  return shown ? kExitOk : kExitUsage;
}

ParseResult UsageError(const CLI::App& app, const std::string& message) {
  const std::string& program = app.get_name();
  return {ParseOutcome::kError, program + ": " + message + "\nTry \"" + program + " --help\".\n"};
}

}  // namespace companion
