/*
 * Turns the command line of mugexport into ExportOptions. The options are declared on a CLI11 app
 * that stores into a local copy, companion::Parse runs it, and paths still empty then get their
 * defaults. The caller's options are written only when the outcome is kRun.
 */
#include "exporter/export_options.h"

#include <CLI/CLI.hpp>

#include "bank/bank_format.h"
#include "facefiles/face_files.h"
#include "platform/platform.h"

using platform::JoinPath;

companion::ParseResult ParseExportOptions(const std::vector<std::string>& arguments,
                                          const std::string& executable_folder,
                                          ExportOptions* options) {
  const auto app = companion::MakeApp({
      "mugexport",
      "mugexport [--bank FILE] [--out DIR] [--sheet FILE] [--force]",
      "Writes every face of a face bank as a bitmap NNNN.bmp (0001.bmp to 0783.bmp)\n"
      "that mugimport takes back unchanged, and a contact sheet of all 783 faces.",
      "Relative paths are taken from the folder mugexport is started in.\n"
      "The exit status is 0 on success, 1 after an error, 2 for a wrong command line.",
  });
  // The app keeps references to these fields and writes to them during Parse, so this object has
  // to live until then.
  ExportOptions parsed;
  app->add_option("--bank", parsed.bank, "the bank to read (default: mugstore.s5 beside mugexport)")
      ->type_name("FILE")
      ->check(companion::NonEmptyPath());
  app->add_option("--out", parsed.out,
                  "the folder for the bitmaps, created when missing\n"
                  "(default: mug_3bit beside mugexport)")
      ->type_name("DIR")
      ->check(companion::NonEmptyPath());
  app->add_option("--sheet", parsed.sheet,
                  "the contact sheet, a PNG file, replaced when there\n"
                  "(default: mugstore.png beside the bank)")
      ->type_name("FILE")
      ->check(companion::NonEmptyPath());
  app->add_flag("--force", parsed.force,
                "replace bitmaps that are already there; without it\nthey are left alone");

  const companion::ParseResult result = companion::Parse(*app, arguments);
  // Any other outcome leaves *options untouched.
  if (result.outcome != companion::ParseOutcome::kRun) return result;
  if (parsed.bank.empty()) parsed.bank = JoinPath(executable_folder, kBankFileName);
  if (parsed.out.empty()) parsed.out = JoinPath(executable_folder, kFaceFolderName);
  // Must follow the bank's default, because the sheet goes beside the bank really used: --bank
  // D/x.s5 puts it in D, while the bitmaps' default folder stays beside the executable.
  if (parsed.sheet.empty()) {
    parsed.sheet = JoinPath(platform::ParentPath(parsed.bank), kDefaultSheetName);
  }
  *options = parsed;
  return result;
}
