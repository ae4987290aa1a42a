// What the fuzz targets share: a private folder to run the importer in, its
// console captured in a file there, pauses that never wait, and a check
// that aborts the run (so that libFuzzer keeps the input) when an invariant
// does not hold.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fuzzsupport {

namespace fs = std::filesystem;

/// The folder the fuzz target was started in, entered again before an
/// abort so that libFuzzer writes the input where it was told to.
inline fs::path home_folder;

/// The folder the importer runs in: made once under the temporary folder
/// (TMPDIR), entered for each input and left after it, so that libFuzzer's
/// own relative paths (corpus, artifacts) keep their meaning. Removed at exit.
class PrivateFolder {
 public:
  PrivateFolder() : original_(fs::current_path()) {
    home_folder = original_;
    std::random_device random;
    do {
      path_ = fs::temp_directory_path() /
              ("mugfuzz-" + std::to_string(random()) + std::to_string(random()));
    } while (!fs::create_directory(path_));
  }
  ~PrivateFolder() {
    std::error_code ignored;
    fs::current_path(original_, ignored);
    fs::remove_all(path_, ignored);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const fs::path& path() const { return path_; }
  void Enter() const { fs::current_path(path_); }
  void Leave() const { fs::current_path(original_); }

  /// The entries of the folder, by name, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path original_;
  fs::path path_;
};

/// Standard output goes to a file of the private folder, read back after
/// each operation; standard input is at its end, so that a pause returns at
/// once. libFuzzer reports on standard error, which stays as it is.
class Console {
 public:
  explicit Console(const fs::path& folder) {
    if (std::freopen((folder / "console.txt").c_str(), "w+", stdout) == nullptr ||
        std::freopen("/dev/null", "r", stdin) == nullptr) {
      std::fprintf(stderr, "fuzz target: cannot redirect the console\n");
      std::abort();
    }
  }

  void Begin() const { std::rewind(stdout); }

  /// What was written to standard output since Begin.
  std::string End() const {
    std::fflush(stdout);
    const long length = std::ftell(stdout);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    std::rewind(stdout);
    if (!text.empty() && std::fread(text.data(), 1, text.size(), stdout) != text.size()) {
      std::fprintf(stderr, "fuzz target: cannot read the console back\n");
      std::abort();
    }
    return text;
  }
};

/// Standard output goes to a buffer in memory, read back after each
/// operation, so that the console costs no system call; standard input is
/// at its end, so that a pause returns at once. For the targets that run
/// on the in-memory platform layer, which need no folder at all.
class MemoryConsole {
 public:
  MemoryConsole() {
    std::FILE* out = ::fmemopen(buffer_.data(), buffer_.size(), "w+");
    if (out == nullptr || std::freopen("/dev/null", "r", stdin) == nullptr) {
      std::fprintf(stderr, "fuzz target: cannot redirect the console\n");
      std::abort();
    }
    std::setvbuf(out, nullptr, _IONBF, 0);
    stdout = out;
  }

  void Begin() const { std::rewind(stdout); }

  /// What was written to standard output since Begin.
  std::string End() const {
    const long length = std::ftell(stdout);
    if (length < 0 || static_cast<std::size_t>(length) >= buffer_.size()) {
      std::fprintf(stderr, "fuzz target: the console overflowed\n");
      std::abort();
    }
    return std::string(buffer_.data(), static_cast<std::size_t>(length));
  }

 private:
  std::array<char, 1 << 16> buffer_{};
};

inline void WriteFile(const fs::path& path, const uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) {
    std::fprintf(stderr, "fuzz target: cannot write %s\n", path.c_str());
    std::abort();
  }
}

/// The whole file, read in one piece: the banks are big, and a loop over
/// their bytes would be instrumented like the code under test.
inline std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(in ? static_cast<std::size_t>(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) {
    std::fprintf(stderr, "fuzz target: cannot read %s\n", path.c_str());
    std::abort();
  }
  return bytes;
}

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", what, file, line);
  std::error_code ignored;
  if (!home_folder.empty()) fs::current_path(home_folder, ignored);
  std::abort();
}

}  // namespace fuzzsupport

/// Aborts the fuzz run, naming the invariant, unless condition holds.
#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzzsupport::Fail(#condition, __FILE__, __LINE__))
