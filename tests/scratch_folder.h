// A fresh folder made the working directory for one test, removed after it;
// standard input is an empty file (beside the folder), so that a pause never
// waits.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace testscratch {

namespace fs = std::filesystem;

class ScratchFolder {
 public:
  ScratchFolder() : previous_(fs::current_path()) {
    const char* env = std::getenv("MUG_TEST_TMP");
    const fs::path base = env && *env ? env : fs::temp_directory_path();
    std::random_device random;
    path_ = base / ("scratch-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(path_);
    // Outside the folder: on Windows the open standard input would keep the
    // folder from being removed.
    const fs::path empty = base / "scratch-stdin-empty";
    if (!fs::exists(empty)) Write(empty, {});
    static_cast<void>(std::freopen(empty.string().c_str(), "rb", stdin));
    fs::current_path(path_);
  }
  ~ScratchFolder() {
    fs::current_path(previous_);
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    // Windows removes no read-only file.
    for (fs::recursive_directory_iterator it(path_, ignored), end; !ignored && it != end;
         it.increment(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& path() const { return path_; }

  static void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<uint8_t> Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  }

 private:
  fs::path previous_;
  fs::path path_;
};

}  // namespace testscratch
