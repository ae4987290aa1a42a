// The command line of the companion programs (mugexport, mugconvert): one
// CLI11 App each, with the flags and the wording they share. --help and
// --version anywhere on the line show their text on standard output (exit
// status 0); a line that cannot be understood gives
//
//   PROGRAM: what is wrong
//   Try "PROGRAM --help".
//
// on standard error and the exit status 2.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// CLI11's types; the code that builds an App includes <CLI/CLI.hpp>.
namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace companion {

/// Exit statuses of the companion programs.
inline constexpr int kExitOk = 0;
/// Something could not be read, made or written.
inline constexpr int kExitFailed = 1;
/// The command line could not be understood.
inline constexpr int kExitUsage = 2;

/// The project's version, as CMake has it ("1.0.0").
const char* Version();

/// What a program's help shows, apart from its options.
struct ProgramText {
  std::string program;      // "mugexport"
  std::string usage;        // the line after "Usage: ", e.g. "mugexport [--force]"
  std::string description;  // what the program does, above the options
  std::string footer;       // below the options; may be empty
};

/// An App with --help and --version, whose every option takes its last
/// value when it is given more than once and whose flags take no "=value".
std::unique_ptr<CLI::App> MakeApp(const ProgramText& text);

/// A check for a path option: refuses an empty path.
CLI::Validator NonEmptyPath();

enum class ParseOutcome {
  kRun,    // the options are set: run the program
  kShown,  // --help or --version: text goes to standard output, exit status 0
  kError,  // text goes to standard error, exit status 2
};

struct ParseResult {
  ParseOutcome outcome = ParseOutcome::kRun;
  std::string text;  // ends in a line end; empty for kRun
};

/// Parses the arguments that follow the program's name into app's options.
ParseResult Parse(CLI::App& app, const std::vector<std::string>& arguments);

/// Writes what a result that is not kRun holds where it goes and returns
/// its exit status (kExitOk or kExitUsage).
int Show(const ParseResult& result, std::FILE* out, std::FILE* err);

/// "PROGRAM: message" and the hint to --help, for an error that the
/// program finds in its options after they were parsed.
ParseResult UsageError(const CLI::App& app, const std::string& message);

/// Sets the messages' language from --lang (en, ja or qps; the last given
/// before "--"), before the App's words are made, which are then in it.
/// The error of a language that is none of them; nothing otherwise.
std::optional<ParseResult> ChooseLanguage(const std::string& program,
                                          const std::vector<std::string>& arguments);

}  // namespace companion
