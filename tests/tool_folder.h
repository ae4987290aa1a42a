// Runs a built program the way a user does: copied into a fresh folder next
// to a bank and a mug_3bit folder, started from another folder, with a
// chosen standard input. Returns its console bytes and exit status.
//
// The program is the one named by an environment variable (MUG_TOOL for
// mugimport, or the build's own when unset); MUG_TOOL_EMULATOR, when set, is
// put in front of it (wine64 for the Windows build), and the console's CR LF
// line ends are then folded to LF. A test program built for one emulator
// names it in MUG_DEFAULT_EMULATOR, which MUG_TOOL_EMULATOR overrides.
// Further programs can be put beside it (AddTool) and run in its place
// (RunOptions::tool).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace testtool {

namespace fs = std::filesystem;

#ifdef MUG_DEFAULT_EMULATOR
inline constexpr const char kDefaultEmulator[] = MUG_DEFAULT_EMULATOR;
#else
inline constexpr const char kDefaultEmulator[] = "";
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

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct RunOptions {
  std::string input;            // standard input's bytes
  bool close_input = false;     // start with standard input closed
  long file_size_limit_kb = 0;  // RLIMIT_FSIZE, with SIGXFSZ ignored; 0: none
  std::string arguments;        // appended to the command line as they stand
  std::filesystem::path tool;   // the program to run (from AddTool); empty: the folder's own
};

struct RunResult {
  std::string out;  // standard output, CR LF folded to LF under an emulator
  std::string err;  // standard error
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

  fs::path tool_dir() const { return root_ / "tool"; }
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
    if (!emulator_.empty()) command += emulator_ + " ";
    command +=
        Quote((options.tool.empty() ? tool_ : options.tool).string()) + " " + options.arguments;
    command += options.close_input ? " <&-" : " <" + Quote(in.string());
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
    const std::vector<uint8_t> o = ReadBytes(out), e = ReadBytes(err), s = ReadBytes(status);
    result.out.assign(o.begin(), o.end());
    result.err.assign(e.begin(), e.end());
    result.status = std::stoi(std::string(s.begin(), s.end()));
    if (!emulator_.empty()) result.out = FoldLineEnds(result.out);
    return result;
  }

  RunResult Run(const std::string& input) const {
    RunOptions options;
    options.input = input;
    return Run(options);
  }

  static std::string FoldLineEnds(const std::string& text) {
    std::string folded;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      folded += text[i];
    }
    return folded;
  }

 private:
  fs::path root_;
  fs::path tool_;
  std::string emulator_;
  std::vector<uint8_t> decoy_ = std::vector<uint8_t>(1920, 0x5A);
};

}  // namespace testtool
