// mugstudio: serves the face bank mugstore.s5 (beside the executable unless
// the command line names another) to the user's browser on 127.0.0.1, and
// opens the browser at it; with --compare, another bank beside it, only
// read, to compare with and copy faces from.
#include <cstdio>
#include <string>
#include <vector>

#include "companion/load_bank.h"
#include "companion/text.h"
#include "platform/platform.h"
#include "studio/page_files.h"
#include "studio/server.h"
#include "studio/studio.h"
#include "studio/studio_options.h"

namespace {

using messages::Text;

int Fail(const std::string& message) {
  platform::Print(stderr, "mugstudio: %s\n", message.c_str());
  std::fflush(stderr);
  return companion::kExitFailed;
}

int RunStudio(int argc, char** argv) {
  // The console's window closed stops the studio as Ctrl+C does; the
  // process is held until the last line is written (at most 4.5 s).
  const platform::ConsoleCloseHold hold;
  std::vector<std::string> refused;
  const std::vector<std::string> arguments = platform::CommandLineArguments(argc, argv, &refused);
  if (!refused.empty()) return Fail(refused.front() + ": " + companion::NameNotUnicode());
  StudioOptions options;
  const companion::ParseResult parsed =
      ParseStudioOptions(arguments, platform::ExecutableFolder(), &options);
  if (parsed.outcome != companion::ParseOutcome::kRun) {
    return companion::Show(parsed, stdout, stderr);
  }

  messages::Message message;
  const std::optional<std::vector<uint8_t>> bank = companion::LoadBankImage(options.bank, &message);
  if (!bank) return Fail(Text(message));
  std::optional<std::vector<uint8_t>> other;
  if (!options.compare.empty()) {
    other = companion::LoadBankImage(options.compare, &message);
    if (!other) return Fail(Text(message));
  }
  const bool read_only = platform::IsReadOnly(options.bank.c_str());
  const std::string token = studio::MakeSessionToken();
  if (token.empty()) return Fail(Text(msg::studio_no_random()));
  studio::Studio studio(options.bank, bank->data(), read_only, token, studio::PageFiles());
  if (other) studio.SetOtherBank(options.compare, other->data());

  std::string recovered;
  for (const messages::Message& note : studio.RecoverJournal()) {
    if (!recovered.empty()) recovered += ' ';
    recovered += Text(note);
  }
  const std::string set_aside = studio.SetAsideNotice();

  std::string reason;
  const bool served = studio::Serve(
      studio, options.port,
      [&](int port) {
        // The token goes after "#": the browser keeps it for the page and
        // never sends it in a request line or a Referer.
        const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/#token=" + token;
        platform::Print(stdout, "%s\n",
                        Text(read_only ? msg::studio_bank_read_only(options.bank)
                                       : msg::studio_bank(options.bank))
                            .c_str());
        if (!options.compare.empty()) {
          platform::Print(stdout, "%s\n", Text(msg::studio_other_bank(options.compare)).c_str());
        }
        if (!recovered.empty()) platform::Print(stdout, "%s\n", recovered.c_str());
        if (!set_aside.empty()) platform::Print(stdout, "%s\n", set_aside.c_str());
        platform::Print(stdout, "%s\n", Text(msg::studio_address(address)).c_str());
        platform::Print(stdout, "%s\n", Text(msg::studio_how_to_stop()).c_str());
        std::fflush(stdout);
        if (options.open_browser && !platform::OpenInBrowser(address)) {
          platform::Print(stdout, "%s\n", Text(msg::studio_no_browser()).c_str());
          std::fflush(stdout);
        }
      },
      &reason);
  if (!served) return Fail(reason);
  const int unsaved = studio.UnsavedFaces();
  const bool kept = studio.Close();
  // The journal holds them for the next start.
  platform::Print(
      stdout, "%s\n",
      Text(unsaved > 0 && kept ? msg::studio_stopped_kept(unsaved) : msg::studio_stopped(unsaved))
          .c_str());
  std::fflush(stdout);
  return companion::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  const int status = RunStudio(argc, argv);
  // Started from Explorer, the window would close before an error could be
  // read.
  if (status != companion::kExitOk)
    platform::WaitForEnterInOwnConsole(messages::Text(msg::cli_press_enter()));
  return status;
}
