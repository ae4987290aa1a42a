// mugexport: writes every face of the bank mugstore.s5 as a bitmap into the
// folder mug_3bit, both beside the executable unless the command line names
// other places, and draws a contact sheet of the whole bank.
#include <cstdio>
#include <string>
#include <vector>

#include "companion/text.h"
#include "exporter/bank_export.h"
#include "exporter/export_options.h"
#include "platform/platform.h"

namespace {

int Export(int argc, char** argv) {
  std::vector<std::string> refused;
  const std::vector<std::string> arguments = platform::CommandLineArguments(argc, argv, &refused);
  if (!refused.empty()) {
    for (const std::string& name : refused) {
      platform::Print(stderr, "mugexport: %s: %s\n", name.c_str(),
                      companion::NameNotUnicode().c_str());
    }
    return companion::kExitFailed;
  }
  ExportOptions options;
  const companion::ParseResult parsed =
      ParseExportOptions(arguments, platform::ExecutableFolder(), &options);
  if (parsed.outcome != companion::ParseOutcome::kRun) {
    return companion::Show(parsed, stdout, stderr);
  }
  return RunExport(options, stdout, stderr);
}

}  // namespace

int main(int argc, char** argv) {
  const int status = Export(argc, argv);
  // Started from Explorer, the window would close before its last lines
  // could be read.
  platform::WaitForEnterInOwnConsole(messages::Text(msg::cli_press_enter()));
  return status;
}
