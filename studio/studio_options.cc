/*
 * Turns the studio's arguments into StudioOptions. The language is chosen first, then the options
 * are declared, parsed into a local struct and completed. The caller's struct is written only when
 * the outcome is kRun.
 */
#include "studio/studio_options.h"

#include <CLI/CLI.hpp>

#include "bank/bank_format.h"
#include "messages/message_codes.h"
#include "platform/platform.h"

companion::ParseResult ParseStudioOptions(const std::vector<std::string>& arguments,
                                          const std::string& executable_folder,
                                          StudioOptions* options) {
  // This comes before MakeApp because the help texts below are fetched with Text in the language
  // then in force.
  if (const auto error = companion::ChooseLanguage("mugstudio", arguments)) return *error;
  using messages::Text;
  const auto app = companion::MakeApp({
      "mugstudio",
      "mugstudio [--bank FILE] [--compare FILE] [--port N] [--no-browser] [--lang en|ja]",
      Text(msg::studio_description()),
      Text(msg::studio_exit_status()),
  });
  StudioOptions parsed;
  bool no_browser = false;
  app->add_option("--bank", parsed.bank, Text(msg::studio_option_bank()))
      ->type_name("FILE")
      ->check(companion::NonEmptyPath());
  app->add_option("--compare", parsed.compare, Text(msg::studio_option_compare()))
      ->type_name("FILE")
      ->check(companion::NonEmptyPath());
  app->add_option("--port", parsed.port, Text(msg::studio_option_port()))
      ->type_name("N")
      ->check(CLI::Range(0, 65535));
  app->add_flag("--no-browser", no_browser, Text(msg::studio_option_no_browser()));

  const companion::ParseResult result = companion::Parse(*app, arguments);
  if (result.outcome != companion::ParseOutcome::kRun) return result;
  if (parsed.bank.empty()) parsed.bank = platform::JoinPath(executable_folder, kBankFileName);
  // The flag is negative and the field positive: without --no-browser the variable stays false and
  // open_browser becomes true.
  parsed.open_browser = !no_browser;
  *options = parsed;
  return result;
}
