/*
 * Turns the argument list into the paths and flag of one export run. The parser fills a local
 * copy, blank paths then get their defaults, and the caller's struct is assigned last, so an early
 * return leaves it untouched.
 */
#include "exporter/export_options.h"

#include <CLI/CLI.hpp>

#include "bank/bank_format.h"
#include "facefiles/face_files.h"
#include "messages/message_codes.h"
#include "platform/platform.h"

using platform::JoinPath;

companion::ParseResult ParseExportOptions(const std::vector<std::string>& arguments,
                                          const std::string& executable_folder,
                                          ExportOptions* options) {
  // Comes before the first Text call, since the help texts are fetched while the parser is being
  // built.
  if (const auto error = companion::ChooseLanguage("mugexport", arguments)) return *error;
  using messages::Text;
  const auto app = companion::MakeApp({
      "mugexport",
      "mugexport [--bank FILE] [--out DIR] [--sheet FILE] [--force] [--lang en|ja]",
      Text(msg::export_description()),
      Text(msg::cli_relative_paths("mugexport")) + "\n" + Text(msg::cli_exit_status_export()),
  });
  // CLI11 binds each option to a field by reference, so this must outlive the Parse call.
  ExportOptions parsed;
  app->add_option("--bank", parsed.bank, Text(msg::export_option_bank()))
      ->type_name("FILE")
      ->check(companion::NonEmptyPath());
  app->add_option("--out", parsed.out, Text(msg::export_option_out()))
      ->type_name("DIR")
      ->check(companion::NonEmptyPath());
  app->add_option("--sheet", parsed.sheet, Text(msg::export_option_sheet()))
      ->type_name("FILE")
      ->check(companion::NonEmptyPath());
  app->add_flag("--force", parsed.force, Text(msg::export_option_force()));

  const companion::ParseResult result = companion::Parse(*app, arguments);
  if (result.outcome != companion::ParseOutcome::kRun) return result;
  if (parsed.bank.empty()) parsed.bank = JoinPath(executable_folder, kBankFileName);
  if (parsed.out.empty()) parsed.out = JoinPath(executable_folder, kFaceFolderName);
  // Needs the bank path already settled: with --bank data/a.s5 and no --sheet, the sheet becomes
  // mugstore.png in data.
  if (parsed.sheet.empty()) {
    parsed.sheet = JoinPath(platform::ParentPath(parsed.bank), kDefaultSheetName);
  }
  *options = parsed;
  return result;
}
