// The companion programs in a console window of their own, as Explorer
// starts them: the Windows build asks for Enter before the window closes,
// and waits for it; in a shared console (a command prompt), with no console
// (standard handles redirected) and on Linux it ends at once. The console
// is a pseudo-terminal made by script(1), which Wine turns into a console
// window of the program's own. What the programs write there in Japanese
// arrives as they word it, whatever the console's code page.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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

// A question of the program and what is typed when it shows.
struct Answer {
  std::string question;
  std::string typed;  // Enter follows
};

// Runs command (started in folder's tool/) on a terminal of its own. Each
// answer is typed once its question shows, never before, then Enter once
// the prompt to close shows; a program that does not end is stopped after
// two minutes, and its run has no status.
ConsoleRun RunOnTerminal(const ToolFolder& folder, const std::string& command,
                         const std::vector<Answer>& answers = {}) {
  const auto root = folder.root();
  const std::string out = Quote((root / "console").string());
  const std::string ended = Quote((root / "status").string());
  const std::string waited = Quote((root / "waited").string());
  const std::string letters = "sed 's/\\x1b\\[[0-9;?]*[a-zA-Z]//g' " + out + " | tr -d ' \\r\\n'";
  const auto step = [&](const std::string& question, const std::string& then) {
    return "until [ -e " + ended + " ] || " + letters + " | grep -qF " + Quote(Letters(question)) +
           "; do sleep 0.1; done; [ -e " + ended + " ] || { " + then + "; }; ";
  };
  std::string feeder;
  for (const Answer& answer : answers) {
    feeder += step(answer.question, "printf '%s\\r' " + Quote(answer.typed));
  }
  feeder += step(kPrompt, "touch " + waited + "; printf '\\r'");
  feeder += "until [ -e " + ended + " ]; do sleep 0.1; done";
  // Wine's console reads the terminal raw and echoes what it takes. The
  // terminal is made raw before Wine starts: typed while it was still
  // cooked, an answer was echoed by the terminal as well and, now and then
  // under load, never reached the program, which then waited for ever.
  const std::string raw = folder.under_emulator() ? "stty raw -echo; " : "";
  const std::string inner = raw + command + "; echo $? >" + ended;
  // A program stopped by the timeout writes no status: the status file is
  // then made empty, so that the feeder's loops end too.
  const std::string script = "cd " + Quote(folder.tool_dir().string()) + " && (" + feeder +
                             ") | { timeout 120 script -qec " + Quote(inner) + " /dev/null >" +
                             out + "; [ -e " + ended + " ] || : >" + ended + "; }";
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

TEST(ConsoleWait, OnePictureDroppedWithoutANumberIsAskedForThenWaits) {
  if (!HaveScript()) GTEST_SKIP() << "script(1) from util-linux is needed for a terminal";
  ToolFolder folder(MUG_DEFAULT_CONVERT_TOOL, "MUG_CONVERT_TOOL");
  const std::string make = "convert -size 90x70 -seed 5 plasma:fractal " +
                           Quote((folder.tool_dir() / "holiday.png").string()) + " 2>/dev/null";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "ImageMagick's convert is not installed";
  // As from Explorer: one picture, no number in its name, a window of its
  // own. The question is answered, then the window waits (Windows only).
  const ConsoleRun run =
      RunOnTerminal(folder, Emulator() + " " + Quote(folder.tool().string()) + " holiday.png",
                    {{"Face number for holiday.png (1-783): ", "42"}});
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_NE(run.console.find(Letters("Face number for holiday.png (1-783): ")), std::string::npos)
      << run.console;
  EXPECT_TRUE(std::filesystem::exists(folder.bitmap(42))) << run.console;
  EXPECT_EQ(run.waited, folder.under_emulator()) << run.console;
}

TEST(ConsoleWait, PicturesDroppedOnFacesThatExistAskOnceWhetherToReplaceThem) {
  // As from Explorer: pictures dropped on the program, a window of its own,
  // faces already in mug_3bit (mugexport wrote them, say). One question;
  // y replaces them all, n (or Enter) leaves them. Only the Windows build
  // has such a window: elsewhere nothing is asked and nothing replaced.
  if (!HaveScript()) GTEST_SKIP() << "script(1) from util-linux is needed for a terminal";
  constexpr char kQuestion[] = "2 faces exist already in mug_3bit: replace them? [y/N] ";
  for (const auto& [answer, replaced] : {std::pair{"y", true}, std::pair{"n", false}}) {
    ToolFolder folder(MUG_DEFAULT_CONVERT_TOOL, "MUG_CONVERT_TOOL");
    const std::string make = "cd " + Quote(folder.tool_dir().string()) +
                             " && convert -size 70x90 -seed 6 plasma:fractal 'face 21.png'" +
                             " && cp 'face 21.png' 'face 22.png' && cp 'face 21.png' 'face 23.png'";
    if (std::system((make + " 2>/dev/null").c_str()) != 0) {
      GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
    folder.WriteBitmap(21, mine);
    folder.WriteBitmap(22, mine);
    const ConsoleRun run = RunOnTerminal(folder,
                                         Emulator() + " " + Quote(folder.tool().string()) +
                                             " 'face 21.png' 'face 22.png' 'face 23.png'",
                                         {{kQuestion, answer}});
    EXPECT_EQ(run.status, 0) << run.console;
    const bool asked = run.console.find(Letters(kQuestion)) != std::string::npos;
    EXPECT_EQ(asked, folder.under_emulator()) << answer << "\n" << run.console;
    const bool now_replaced =
        ReadBytes(folder.bitmap(21)) != mine && ReadBytes(folder.bitmap(22)) != mine;
    EXPECT_EQ(now_replaced, replaced && folder.under_emulator()) << answer << "\n" << run.console;
    if (!now_replaced) {
      EXPECT_EQ(mine, ReadBytes(folder.bitmap(21)));
      EXPECT_EQ(mine, ReadBytes(folder.bitmap(22)));
    }
    EXPECT_TRUE(std::filesystem::exists(folder.bitmap(23))) << run.console;
  }
}

TEST(ConsoleWait, NamesShowAsTheyAreOnTheConsole) {
  // A name outside ASCII and outside the console's own code page prints as
  // it is: the console shows the programs' UTF-8 as UTF-8.
  if (!HaveScript()) GTEST_SKIP() << "script(1) from util-linux is needed for a terminal";
  ToolFolder folder(MUG_DEFAULT_CONVERT_TOOL, "MUG_CONVERT_TOOL");
  const std::string make = "convert -size 70x90 -seed 7 plasma:fractal " +
                           Quote((folder.tool_dir() / "лицо 23.png").string()) + " 2>/dev/null";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "ImageMagick's convert is not installed";
  // The terminal's own locale is UTF-8, as a Linux user's is.
  const ConsoleRun run =
      RunOnTerminal(folder, "LANG=C.UTF-8 " + Emulator() + " " + Quote(folder.tool().string()) +
                                " 'лицо 23.png'");
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_NE(run.console.find(Letters("face 23 from лицо 23.png")), std::string::npos)
      << run.console;
}

// Japanese lines of the programs: the arguments of a run, and words of the
// catalogue (messages/ja.json) that it writes.
struct JapaneseRun {
  const char* name;
  const char* variable;
  const char* build;
  const char* arguments;
  const char* words;
};

const JapaneseRun kJapaneseRuns[] = {
    {"mugexport", "MUG_EXPORT_TOOL", MUG_DEFAULT_EXPORT_TOOL, "--lang ja --bank none.s5",
     "バンク \"none.s5\" がありません"},
    {"mugconvert", "MUG_CONVERT_TOOL", MUG_DEFAULT_CONVERT_TOOL, "--lang ja missing12.png",
     "missing12.png: ファイルがありません"},
#ifdef MUG_DEFAULT_STUDIO_TOOL
    {"mugstudio", "MUG_STUDIO_TOOL", MUG_DEFAULT_STUDIO_TOOL, "--lang ja --help",
     "顔バンクをブラウザーで開きます"},
#endif
};

TEST(ConsoleText, JapaneseArrivesWhateverTheConsolesCodePage) {
  // Under Wine the console is a Windows console: the programs write to it
  // in UTF-16 (WriteConsoleW), which the console shows right whatever its
  // code page; the C runtime's bytes would be read in the code page.
  // Each run's lines on the console are held to those of the same run
  // redirected (UTF-8 bytes), in a Japanese locale (ANSI code page 932),
  // from a command prompt whose console has code page 932 (the Japanese
  // one, Wine's own in this locale) or 65001 (UTF-8). On Linux the terminal
  // gets the same bytes as a file.
  if (!HaveScript()) GTEST_SKIP() << "script(1) from util-linux is needed for a terminal";
  constexpr char kLocale[] = "ja_JP.UTF-8";
  for (const JapaneseRun& run : kJapaneseRuns) {
    ToolFolder folder(run.build, run.variable);
    if (!folder.MessagesFollow(kLocale)) GTEST_SKIP() << kLocale << " is not available to Wine";
    const std::string locale = "unset LC_ALL; LANG=" + std::string(kLocale) +
                               " LOCPATH=" + Quote(ToolFolder::LocalesFolder()) + " ";
    testtool::RunOptions options;
    options.arguments = run.arguments;
    options.messages_locale = kLocale;
    options.wrapper = "env LANG=" + std::string(kLocale);
    const testtool::RunResult redirected = folder.Run(options);
    const std::string written = redirected.out + redirected.err;
    ASSERT_NE(written.find(run.words), std::string::npos) << run.name << "\n" << written;
    std::vector<std::string> commands;
    if (folder.under_emulator()) {
      for (const char* code_page : {"932", "65001"}) {
        commands.push_back(locale + Emulator() + " cmd /c \"chcp " + code_page + " >nul & " +
                           folder.tool().filename().string() + " " + run.arguments + "\"");
      }
    } else {
      commands.push_back(locale + Quote(folder.tool().string()) + " " + run.arguments);
    }
    for (const std::string& command : commands) {
      const ConsoleRun console = RunOnTerminal(folder, command);
      EXPECT_EQ(console.status, redirected.status) << command << "\n" << console.console;
      std::size_t start = 0;
      for (std::size_t end; (end = written.find('\n', start)) != std::string::npos;
           start = end + 1) {
        const std::string line = Letters(written.substr(start, end - start));
        EXPECT_NE(console.console.find(line), std::string::npos) << command << "\n"
                                                                 << line << "\n"
                                                                 << console.console;
      }
    }
  }
}

}  // namespace
