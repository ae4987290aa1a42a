// mugexport's command line: which bank to read, where the face bitmaps and
// the contact sheet go, and whether existing bitmaps may be replaced.
#pragma once

#include <string>
#include <vector>

#include "companion/command_line.h"

/// The contact sheet's name; it goes beside the bank.
inline constexpr const char kDefaultSheetName[] = "mugstore.png";

struct ExportOptions {
  std::string bank;    // the bank file to read
  std::string out;     // the folder of face bitmaps, created when missing
  std::string sheet;   // the contact sheet, a PNG file
  bool force = false;  // replace bitmaps that are already there
};

/// Parses the arguments that follow the program's name (see
/// companion::Parse for --help, --version and errors). A path that is not
/// given is a default: the bank kBankFileName and the folder
/// kFaceFolderName in executable_folder (in the working directory when
/// it is empty), the sheet kDefaultSheetName in the bank's folder. Given
/// paths are kept as they are, so that relative ones name places in the
/// working directory. Both "--bank FILE" and "--bank=FILE" are understood.
/// options is set only when the outcome is kRun.
companion::ParseResult ParseExportOptions(const std::vector<std::string>& arguments,
                                          const std::string& executable_folder,
                                          ExportOptions* options);
