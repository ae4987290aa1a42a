/*
 * Turns mugstudio's arguments into a StudioOptions. The options are bound to a local copy and a
 * separate flag, which companion::Parse fills; any outcome other than kRun returns before the
 * caller's struct is touched. After a good parse the missing bank path is filled in, the flag is
 * turned round into open_browser, and the copy is handed over whole.
 */
#include "studio/studio_options.h"

#include <CLI/CLI.hpp>

#include "bank/bank_format.h"
#include "platform/platform.h"

companion::ParseResult ParseStudioOptions(const std::vector<std::string>& arguments,
                                          const std::string& executable_folder,
                                          StudioOptions* options) {
  const auto app = companion::MakeApp({
      "mugstudio",
      "mugstudio [--bank FILE] [--compare FILE] [--port N] [--no-browser]",
      "Opens a face bank in your browser: every face in a grid, a pixel editor,\n"
      "pictures made into faces, and Save. The studio is served on this computer\n"
      "alone (127.0.0.1) until you close its window, press Ctrl+C, or choose Quit.",
      "The exit status is 0 when the studio stopped as asked, 1 after an error,\n"
      "2 for a wrong command line.",
  });
  // CLI11 keeps references to these variables, so they must live until Parse has returned.
  StudioOptions parsed;
  bool no_browser = false;
  app->add_option("--bank", parsed.bank, "the bank to open (default: mugstore.s5 beside mugstudio)")
      ->type_name("FILE")
      ->check(companion::NonEmptyPath());
  app->add_option("--compare", parsed.compare,
                  "another bank to compare with and copy faces from; it is never written")
      ->type_name("FILE")
      ->check(companion::NonEmptyPath());
  app->add_option("--port", parsed.port, "the port on 127.0.0.1 (default: a free one)")
      ->type_name("N")
      ->check(CLI::Range(0, 65535));
  app->add_flag("--no-browser", no_browser, "do not open the browser; only print the address");

  const companion::ParseResult result = companion::Parse(*app, arguments);
  if (result.outcome != companion::ParseOutcome::kRun) return result;
  // NonEmptyPath refuses an empty --bank, so an empty string here can only mean that the option
  // was not given.
  if (parsed.bank.empty()) parsed.bank = platform::JoinPath(executable_folder, kBankFileName);
  parsed.open_browser = !no_browser;
  *options = parsed;
  return result;
}
