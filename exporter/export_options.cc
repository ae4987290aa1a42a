#include "exporter/export_options.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::string Join(const std::string& folder, const char* name) {
  return folder.empty() ? std::string(name) : (fs::path(folder) / name).string();
}

struct PathOption {
  const char* name;
  std::string ExportOptions::*field;
};

constexpr PathOption kPathOptions[] = {
    {"--bank", &ExportOptions::bank},
    {"--out", &ExportOptions::out},
    {"--sheet", &ExportOptions::sheet},
};

}  // namespace

ParseOutcome ParseExportOptions(const std::vector<std::string>& arguments,
                                const std::string& executable_folder, ExportOptions* options,
                                std::string* error) {
  ExportOptions parsed;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") return ParseOutcome::kHelp;
    if (argument == "--force") {
      parsed.force = true;
      continue;
    }
    const PathOption* option = nullptr;
    std::string value;
    bool has_value = false;
    for (const PathOption& candidate : kPathOptions) {
      const std::string name = candidate.name;
      if (argument == name) {
        option = &candidate;
        if (i + 1 < arguments.size()) {
          value = arguments[++i];
          has_value = true;
        }
        break;
      }
      if (argument.compare(0, name.size() + 1, name + "=") == 0) {
        option = &candidate;
        value = argument.substr(name.size() + 1);
        has_value = true;
        break;
      }
    }
    if (option == nullptr) {
      *error = argument.compare(0, 1, "-") == 0 ? "unknown option \"" + argument + "\""
                                                : "unexpected argument \"" + argument + "\"";
      return ParseOutcome::kError;
    }
    if (!has_value) {
      *error = std::string(option->name) + " needs a path after it";
      return ParseOutcome::kError;
    }
    if (value.empty()) {
      *error = std::string(option->name) + " needs a path that is not empty";
      return ParseOutcome::kError;
    }
    parsed.*(option->field) = value;
  }

  if (parsed.bank.empty()) parsed.bank = Join(executable_folder, kDefaultBankName);
  if (parsed.out.empty()) parsed.out = Join(executable_folder, kDefaultBitmapFolder);
  if (parsed.sheet.empty()) {
    parsed.sheet = Join(fs::path(parsed.bank).parent_path().string(), kDefaultSheetName);
  }
  *options = parsed;
  return ParseOutcome::kRun;
}

std::string ExportUsage() {
  return "Usage: mugexport [--bank FILE] [--out DIR] [--sheet FILE] [--force]\n"
         "\n"
         "Writes every face of a face bank as a bitmap NNNN.bmp (0001.bmp to 0783.bmp)\n"
         "that mugimport takes back unchanged, and a contact sheet of all 783 faces.\n"
         "\n"
         "  --bank FILE   the bank to read (default: mugstore.s5 beside mugexport)\n"
         "  --out DIR     the folder for the bitmaps, created when missing\n"
         "                (default: mug_3bit beside mugexport)\n"
         "  --sheet FILE  the contact sheet, a PNG file, replaced when there\n"
         "                (default: mugstore.png beside the bank)\n"
         "  --force       replace bitmaps that are already there; without it they\n"
         "                are left alone\n"
         "  --help        show this text\n"
         "\n"
         "Relative paths are taken from the folder mugexport is started in.\n"
         "The exit status is 0 on success, 1 after an error, 2 for a wrong command line.\n";
}
