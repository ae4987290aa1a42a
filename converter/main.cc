// mugconvert: turns pictures (PNG, JPEG, BMP) into face bitmaps that
// mugimport takes, in the folder mug_3bit beside the executable unless the
// command line names another.
#include <cstdio>
#include <string>
#include <vector>

#include "converter/convert_options.h"
#include "converter/run_convert.h"
#include "messages/message_codes.h"
#include "platform/platform.h"

namespace {

int Convert(int argc, char** argv) {
  std::vector<std::string> refused;
  const std::vector<std::string> arguments = platform::CommandLineArguments(argc, argv, &refused);
  ConvertOptions options;
  const companion::ParseResult parsed =
      ParseConvertOptions(arguments, platform::ExecutableFolder(), &options);
  if (parsed.outcome != companion::ParseOutcome::kRun) {
    return companion::Show(parsed, stdout, stderr);
  }
  // Each fails alone, as a picture that cannot be read does.
  options.refused_names = refused;
  ConvertStreams streams;
  streams.in = stdin;
  streams.out = stdout;
  streams.err = stderr;
  streams.console = platform::StandardInputIsConsole();
  streams.own_console = streams.console && platform::OwnsConsole();
  return RunConvert(options, streams);
}

}  // namespace

int main(int argc, char** argv) {
  const int status = Convert(argc, argv);
  // Pictures dropped on the program in Explorer start it in a window of its
  // own, which would close before its last lines could be read.
  platform::WaitForEnterInOwnConsole(messages::Text(msg::cli_press_enter()));
  return status;
}
