// Runs a built program the way a user does: copied into a fresh folder next
// to a bank and a mug_3bit folder, started from another folder, with a
// chosen standard input. Returns its console bytes and exit status.
//
// The program is the one named by an environment variable (MUG_TOOL for
// mugimport, or the build's own when unset); MUG_TOOL_EMULATOR, when set, is
// put in front of it (wine64 for the Windows build), and the console's CR LF
// line ends (standard output and error) are then folded to LF. A test
// program built for one emulator names it in MUG_DEFAULT_EMULATOR, which
// MUG_TOOL_EMULATOR overrides. Further programs can be put beside it
// (AddTool) and run in its place (RunOptions::tool).
//
// MUG_TEST_FOLDER names the folder that holds the program, the bank and
// mug_3bit ("tool" when unset), so that the same cases run in a folder
// whose name is outside ASCII (ação, 日本語, Пример), as many users' are.
//
// Start() runs the program in the background with standard input from a
// FIFO that the test holds: the program then waits at each pause until the
// test types or ends the input, so that the test can change the folder
// while it waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace testtool {

namespace fs = std::filesystem;

#ifdef MUG_DEFAULT_EMULATOR
inline constexpr const char kDefaultEmulator[] = MUG_DEFAULT_EMULATOR;
#else
inline constexpr const char kDefaultEmulator[] = "";
#endif

// The folder of locales that a program under an emulator needs for
// RunOptions::messages_locale (Wine sets its interface language only from a
// locale that exists): MUG_TEST_LOCALES, which LOCPATH overrides.
#ifdef MUG_TEST_LOCALES
inline constexpr const char kTestLocales[] = MUG_TEST_LOCALES;
#else
inline constexpr const char kTestLocales[] = "";
#endif

inline std::string Env(const char* name, const std::string& fallback = "") {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

/// A command that runs what follows it as the ordinary user nobody (for a
/// test whose own rights, root's, ignore permissions); empty when there is
/// none that works here.
inline std::string AsNobodyWrapper() {
  for (const char* wrapper :
       {"setpriv --reuid=nobody --regid=nogroup --clear-groups", "runuser -u nobody --"}) {
    if (std::system((std::string(wrapper) + " true >/dev/null 2>&1").c_str()) == 0) return wrapper;
  }
  return "";
}

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct RunOptions {
  std::string input;            // standard input's bytes
  bool close_input = false;     // start with standard input closed
  bool pipe_input = false;      // standard input is a pipe that carries input, then ends
  std::string wrapper;          // a command put in front of the program (setpriv, valgrind)
  long file_size_limit_kb = 0;  // RLIMIT_FSIZE, with SIGXFSZ ignored; 0: none
  std::string arguments;        // appended to the command line as they stand
  std::filesystem::path tool;   // the program to run (from AddTool); empty: the folder's own
  // The locale of the program's messages (LC_MESSAGES, with LC_ALL unset;
  // Wine's interface language follows it too): English unless a case asks
  // for another, whatever the machine's.
  std::string messages_locale = "en_US.UTF-8";
};

struct RunResult {
  std::string out;  // standard output, CR LF folded to LF under an emulator
  std::string err;  // standard error, likewise
  int status = -1;
};

class ToolFolder {
 public:
  /// Makes <tmp>/mugtest-XXXX with tool/ (the program; bank and mug_3bit go
  /// here) and elsewhere/ (the working directory of a run, with a decoy bank).
  explicit ToolFolder(const std::string& default_tool, const char* tool_variable = "MUG_TOOL") {
    std::random_device random;
    root_ = fs::path(Env("MUG_TEST_TMP", fs::temp_directory_path().string())) /
            ("mugtest-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(tool_dir());
    fs::create_directories(elsewhere());
    emulator_ = Env("MUG_TOOL_EMULATOR", kDefaultEmulator);
    tool_ = AddTool(default_tool, tool_variable);
    WriteBytes(elsewhere() / "mugstore.s5", decoy_);
  }
  ~ToolFolder() {
    std::error_code ignored;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }
  ToolFolder(const ToolFolder&) = delete;
  ToolFolder& operator=(const ToolFolder&) = delete;

  /// Copies another program into tool/, the one named by tool_variable or
  /// else default_tool, and returns where it is now.
  fs::path AddTool(const std::string& default_tool, const char* tool_variable) const {
    const fs::path tool = Env(tool_variable, default_tool);
    const fs::path copy = tool_dir() / tool.filename();
    fs::copy_file(tool, copy);
    return copy;
  }

  fs::path tool_dir() const { return root_ / Env("MUG_TEST_FOLDER", "tool"); }
  fs::path root() const { return root_; }
  fs::path elsewhere() const { return root_ / "elsewhere"; }
  fs::path tool() const { return tool_; }
  fs::path bank() const { return tool_dir() / "mugstore.s5"; }
  fs::path bitmaps() const { return tool_dir() / "mug_3bit"; }
  fs::path bitmap(int n) const {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.bmp", n);
    return bitmaps() / name;
  }
  bool under_emulator() const { return !emulator_.empty(); }

  /// Whether the program's messages can follow a locale: the programs read
  /// its name, but Wine takes the interface language only from a locale the
  /// system has or the locales' folder holds (the one Command gives it).
  bool MessagesFollow(const std::string& locale) const {
    if (!under_emulator()) return true;
    const std::string locales = LocalesFolder();
    if (!locales.empty() && fs::exists(fs::path(locales) / locale / "LC_MESSAGES")) return true;
    const std::string utf8 = locale.substr(0, locale.find('.')) + ".utf8";
    return std::system(
               ("locale -a 2>/dev/null | grep -qix -e " + Quote(locale) + " -e " + Quote(utf8))
                   .c_str()) == 0;
  }

  /// The folder of locales the program is given (LOCPATH, else the tests').
  static std::string LocalesFolder() { return Env("LOCPATH", kTestLocales); }

  void WriteBank(const std::vector<uint8_t>& bytes) const { WriteBytes(bank(), bytes); }
  std::vector<uint8_t> ReadBank() const { return ReadBytes(bank()); }
  void WriteBitmap(int n, const std::vector<uint8_t>& bytes) const {
    fs::create_directories(bitmaps());
    WriteBytes(bitmap(n), bytes);
  }
  /// The decoy bank in the working directory must never change.
  bool DecoyUntouched() const {
    return ReadBytes(elsewhere() / "mugstore.s5") == decoy_ &&
           !fs::exists(elsewhere() / "mug_3bit");
  }

  /// The shell command that starts the program from elsewhere/ with
  /// standard input from the file in, output to out and err.
  std::string Command(const RunOptions& options, const fs::path& in, const fs::path& out,
                      const fs::path& err) const {
    std::string command = "cd " + Quote(elsewhere().string()) + " && ";
    if (options.file_size_limit_kb > 0) {
      command += "trap '' XFSZ; ulimit -f " + std::to_string(options.file_size_limit_kb * 2) + "; ";
    }
    command +=
        "unset LC_ALL; LC_MESSAGES=" + Quote(options.messages_locale) + "; export LC_MESSAGES; ";
    if (const std::string locales = LocalesFolder(); !locales.empty()) {
      command += "LOCPATH=" + Quote(locales) + "; export LOCPATH; ";
    }
    if (options.pipe_input) command += "cat " + Quote(in.string()) + " | ";
    if (!options.wrapper.empty()) command += options.wrapper + " ";
    if (!emulator_.empty()) command += emulator_ + " ";
    command +=
        Quote((options.tool.empty() ? tool_ : options.tool).string()) + " " + options.arguments;
    if (options.close_input) {
      command += " <&-";
    } else if (!options.pipe_input) {
      command += " <" + Quote(in.string());
    }
    command += " >" + Quote(out.string()) + " 2>" + Quote(err.string());
    return command;
  }

  RunResult Run(const RunOptions& options = {}) const {
    const fs::path in = root_ / "stdin", out = root_ / "stdout", err = root_ / "stderr";
    const fs::path status = root_ / "status";
    WriteBytes(in, std::vector<uint8_t>(options.input.begin(), options.input.end()));
    const std::string script =
        Command(options, in, out, err) + "; echo $? >" + Quote(status.string());
    RunResult result;
    if (std::system(("sh -c " + Quote(script)).c_str()) != 0) return result;
    return Collect(out, err, status);
  }

  RunResult Run(const std::string& input) const {
    RunOptions options;
    options.input = input;
    return Run(options);
  }

  class Started;
  /// Starts the program in the background, standard input from a FIFO
  /// (options.input and close_input are not used).
  Started Start(const RunOptions& options = {}) const;

  static std::string FoldLineEnds(const std::string& text) {
    std::string folded;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      folded += text[i];
    }
    return folded;
  }

 private:
  RunResult Collect(const fs::path& out, const fs::path& err, const fs::path& status) const {
    RunResult result;
    const std::vector<uint8_t> o = ReadBytes(out), e = ReadBytes(err), s = ReadBytes(status);
    result.out.assign(o.begin(), o.end());
    result.err.assign(e.begin(), e.end());
    result.status = s.empty() ? -1 : std::stoi(std::string(s.begin(), s.end()));
    if (!emulator_.empty()) {
      result.out = FoldLineEnds(result.out);
      result.err = FoldLineEnds(result.err);
    }
    return result;
  }

  fs::path root_;
  fs::path tool_;
  std::string emulator_;
  std::vector<uint8_t> decoy_ = std::vector<uint8_t>(1920, 0x5A);
};

/// A program started by ToolFolder::Start. Waiting has a generous limit so
/// that a fault makes the test fail instead of hang; it measures nothing.
class ToolFolder::Started {
 public:
  Started(const ToolFolder& folder, const RunOptions& options) : folder_(folder) {
    const fs::path root = folder.root();
    fifo_ = root / "stdin.fifo";
    out_ = root / "stdout";
    err_ = root / "stderr";
    status_ = root / "status";
    // Nothing of an earlier run may stand where this one's output goes.
    std::error_code ignored;
    for (const fs::path& path : {fifo_, out_, err_, status_}) fs::remove(path, ignored);
    if (std::system(("mkfifo " + Quote(fifo_.string())).c_str()) != 0) return;
    // Read and write, so that opening does not wait for the program (Linux),
    // and close-on-exec ("e"), so that the program holds no writing end of
    // its own input and sees its end once the test closes it.
    input_ = std::fopen(fifo_.c_str(), "r+e");
    if (input_ == nullptr) return;
    RunOptions background = options;
    background.close_input = false;
    background.pipe_input = false;
    const fs::path part = root / "status.part";
    const std::string script = folder.Command(background, fifo_, out_, err_) + "; echo $? >" +
                               Quote(part.string()) + "; mv " + Quote(part.string()) + " " +
                               Quote(status_.string());
    started_ = std::system(("sh -c " + Quote(script) + " &").c_str()) == 0;
  }
  ~Started() {
    EndInput();
    if (started_) WaitFor([&] { return fs::exists(status_); });
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  bool started() const { return started_; }

  /// Waits until the console holds text; false when the program ended, or
  /// the limit passed, without showing it.
  bool WaitForOutput(const std::string& text) {
    if (!started_) return false;
    const auto shows = [&] {
      std::string out = Text(ReadBytes(out_));
      if (folder_.under_emulator()) out = FoldLineEnds(out);
      return out.find(text) != std::string::npos;
    };
    return WaitFor([&] { return shows() || fs::exists(status_); }) && shows();
  }

  /// Types these characters on standard input.
  void Type(const std::string& chars) {
    if (input_ == nullptr) return;
    std::fputs(chars.c_str(), input_);
    std::fflush(input_);
  }

  /// Ends standard input, waits until the program has ended and returns
  /// what it did (status -1 if it did not end).
  RunResult Finish() {
    EndInput();
    if (!started_ || !WaitFor([&] { return fs::exists(status_); })) return RunResult{};
    return folder_.Collect(out_, err_, status_);
  }

 private:
  static std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
  }

  template <typename Condition>
  static bool WaitFor(Condition condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  void EndInput() {
    if (input_ != nullptr) std::fclose(input_);
    input_ = nullptr;
  }

  const ToolFolder& folder_;
  fs::path fifo_, out_, err_, status_;
  std::FILE* input_ = nullptr;
  bool started_ = false;
};

inline ToolFolder::Started ToolFolder::Start(const RunOptions& options) const {
  return Started(*this, options);
}

}  // namespace testtool
