// mugstudio's command line: which bank to open, which other bank to compare
// it with, on which port, and whether to open the browser.
#pragma once

#include <string>
#include <vector>

#include "companion/command_line.h"

struct StudioOptions {
  std::string bank;          // the bank file to open
  std::string compare;       // --compare: another bank, only read; "" for none
  int port = 0;              // 0: a free port that the system chooses
  bool open_browser = true;  // --no-browser: only print the address
};

/// Parses the arguments that follow the program's name (see
/// companion::Parse for --help, --version and errors). Without --bank the
/// bank is kBankFileName in executable_folder (in the working directory
/// when it is empty). options is set only when the outcome is kRun.
companion::ParseResult ParseStudioOptions(const std::vector<std::string>& arguments,
                                          const std::string& executable_folder,
                                          StudioOptions* options);
