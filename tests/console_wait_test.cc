// The companion programs in a console window of their own, as Explorer
// starts them: the Windows build asks for Enter before the window closes,
// and waits for it; in a shared console (a command prompt), with no console
// (standard handles redirected) and on Linux it ends at once. The console
// is a pseudo-terminal made by script(1), which Wine turns into a console
// window of the program's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tool_folder.h"

namespace {

using testtool::Quote;
using testtool::ReadBytes;
using testtool::ToolFolder;

constexpr char kPrompt[] = "Press Enter to close this window.";

struct Companion {
  const char* name;
  const char* variable;  // names another build of it
  const char* build;
  const char* failing;  // arguments of a run that fails with status 1
};

const Companion kCompanions[] = {
    {"mugexport", "MUG_EXPORT_TOOL", MUG_DEFAULT_EXPORT_TOOL, "--bank none.s5"},
    {"mugconvert", "MUG_CONVERT_TOOL", MUG_DEFAULT_CONVERT_TOOL, "missing.png"},
};

// The console's text without its control sequences and spaces (Wine's
// console moves the cursor over blanks instead of writing them).
std::string Letters(const std::string& text) {
  std::string letters;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\033') {
      ++i;
      if (i < text.size() && text[i] == '[') {
        while (i + 1 < text.size() && !std::isalpha(static_cast<unsigned char>(text[i + 1]))) ++i;
        ++i;
      }
      continue;
    }
    if (!std::isspace(static_cast<unsigned char>(text[i]))) letters += text[i];
  }
  return letters;
}

struct ConsoleRun {
  std::string console;  // the terminal's text, as Letters() gives it
  bool waited = false;  // the prompt showed while the program still ran
  int status = -1;
};

// Runs command (started in folder) on a terminal of its own. Enter is typed
// once the prompt shows, never before; a program that neither asks nor ends
// is stopped after two minutes.
ConsoleRun RunOnTerminal(const ToolFolder& folder, const std::string& command) {
  const auto root = folder.root();
  const std::string out = Quote((root / "console").string());
  const std::string ended = Quote((root / "status").string());
  const std::string waited = Quote((root / "waited").string());
  const std::string letters = "sed 's/\\x1b\\[[0-9;?]*[a-zA-Z]//g' " + out + " | tr -d ' \\r\\n'";
  const std::string feeder = "until [ -e " + ended + " ] || " + letters +
                             " | grep -qF 'PressEntertoclosethiswindow.'; do sleep 0.1; done; " +
                             "[ -e " + ended + " ] || { touch " + waited + "; printf '\\r'; }; " +
                             "until [ -e " + ended + " ]; do sleep 0.1; done";
  const std::string inner = command + "; echo $? >" + ended;
  const std::string script = "cd " + Quote(folder.tool_dir().string()) + " && (" + feeder +
                             ") | timeout 120 script -qec " + Quote(inner) + " /dev/null >" + out;
  std::error_code ignored;
  for (const char* name : {"console", "status", "waited"})
    std::filesystem::remove(root / name, ignored);
  ConsoleRun run;
  if (std::system(("sh -c " + Quote(script)).c_str()) != 0) return run;
  const std::vector<uint8_t> console = ReadBytes(root / "console");
  const std::vector<uint8_t> status = ReadBytes(root / "status");
  run.console = Letters(std::string(console.begin(), console.end()));
  run.waited = std::filesystem::exists(root / "waited");
  if (!status.empty()) run.status = std::atoi(std::string(status.begin(), status.end()).c_str());
  return run;
}

std::string Emulator() { return testtool::Env("MUG_TOOL_EMULATOR", testtool::kDefaultEmulator); }

bool HaveScript() { return std::system("command -v script >/dev/null 2>&1") == 0; }

TEST(ConsoleWait, OwnConsoleWaitsForEnterOnWindowsOnly) {
  if (!HaveScript()) GTEST_SKIP() << "script(1) from util-linux is needed for a terminal";
  for (const Companion& companion : kCompanions) {
    ToolFolder folder(companion.build, companion.variable);
    const std::string program = Emulator() + " " + Quote(folder.tool().string());
    // A run that succeeds and one that fails: both wait, and the status is
    // the program's own.
    for (const auto& [arguments, status] :
         {std::pair{"--help", 0}, std::pair{companion.failing, 1}}) {
      const ConsoleRun run = RunOnTerminal(folder, program + " " + arguments);
      const bool asks = run.console.find(Letters(kPrompt)) != std::string::npos;
      EXPECT_EQ(run.status, status) << companion.name << " " << arguments << "\n" << run.console;
      EXPECT_EQ(asks, folder.under_emulator()) << companion.name << " " << arguments;
      EXPECT_EQ(run.waited, folder.under_emulator()) << companion.name << " " << arguments;
    }
  }
}

TEST(ConsoleWait, SharedConsoleEndsAtOnce) {
  if (!HaveScript()) GTEST_SKIP() << "script(1) from util-linux is needed for a terminal";
  if (Emulator().empty()) GTEST_SKIP() << "a command prompt is the Windows build's case";
  for (const Companion& companion : kCompanions) {
    ToolFolder folder(companion.build, companion.variable);
    // The command prompt shares the console and keeps the window open.
    const ConsoleRun run = RunOnTerminal(
        folder, Emulator() + " cmd /c " + folder.tool().filename().string() + " --help");
    EXPECT_EQ(run.status, 0) << companion.name << "\n" << run.console;
    EXPECT_NE(run.console.find("--help"), std::string::npos) << companion.name;
    EXPECT_EQ(run.console.find(Letters(kPrompt)), std::string::npos) << companion.name;
    EXPECT_FALSE(run.waited) << companion.name;
  }
}

TEST(ConsoleWait, NoConsoleEndsAtOnce) {
  for (const Companion& companion : kCompanions) {
    ToolFolder folder(companion.build, companion.variable);
    // Standard handles redirected to files: under Wine the program then has
    // no console at all. Input that has not ended would hold a waiting
    // program, and the prompt would show.
    testtool::RunOptions options;
    options.arguments = "--help";
    auto started = folder.Start(options);
    ASSERT_TRUE(started.WaitForOutput("--help")) << companion.name;
    const testtool::RunResult result = started.Finish();
    EXPECT_EQ(result.status, 0) << companion.name;
    EXPECT_EQ(result.out.find(kPrompt), std::string::npos) << companion.name << "\n" << result.out;
  }
}

}  // namespace
