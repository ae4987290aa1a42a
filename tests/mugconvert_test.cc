// End-to-end tests of mugconvert: the built program run in a fresh folder,
// from another folder (elsewhere/, where the pictures lie), on pictures
// drawn here and written by ImageMagick and netpbm; mugimport and mugexport
// beside it for the round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "png_reader.h"
#include "sheet_reader.h"
#include "tool_folder.h"

namespace {

namespace fs = std::filesystem;
using testtool::Quote;
using testtool::ReadBytes;
using testtool::RunOptions;
using testtool::RunResult;
using testtool::ToolFolder;
using testtool::WriteBytes;

constexpr int kWidth = 64, kHeight = 80;
constexpr std::size_t kBitmapSize = 2678;

/// A face's colour indices, top row first.
using Indices = std::vector<uint8_t>;

class Convert : public ::testing::Test {
 protected:
  Convert() : folder_(MUG_DEFAULT_CONVERT_TOOL, "MUG_CONVERT_TOOL") {}

  /// Runs mugconvert from elsewhere/ with these arguments (as the shell
  /// reads them).
  RunResult Run(const std::string& arguments) const {
    RunOptions options;
    options.arguments = arguments;
    return folder_.Run(options);
  }
  /// Runs a shell command in elsewhere/; true when it succeeded.
  bool Shell(const std::string& command) const {
    const std::string script =
        "cd " + Quote(folder_.elsewhere().string()) + " && { " + command + "; } >/dev/null 2>&1";
    return std::system(("sh -c " + Quote(script)).c_str()) == 0;
  }
  /// A file in elsewhere/, its folders made.
  fs::path Here(const std::string& name) const { return folder_.elsewhere() / name; }
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) const {
    fs::create_directories(Here(name).parent_path());
    WriteBytes(Here(name), bytes);
  }
  /// The entries of mug_3bit.
  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder_.bitmaps(), error)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  /// Every temporary file anywhere under the test's folder.
  std::vector<std::string> LeftOvers() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder_.root())) {
      if (entry.path().filename().string().find(".tmp") != std::string::npos) {
        found.push_back(entry.path().string());
      }
    }
    return found;
  }
  static std::string Summary(int written, int kept, int failed) {
    return "Wrote " + std::to_string(written) + " face bitmaps and left " + std::to_string(kept) +
           " existing ones alone" + (kept > 0 ? " (--force replaces them)" : "") + "; " +
           std::to_string(failed) + " pictures failed\n";
  }
  /// The last line of the output.
  static std::string LastLine(const std::string& out) {
    const std::size_t end = out.size() > 0 && out.back() == '\n' ? out.size() - 1 : out.size();
    const std::size_t start = out.rfind('\n', end == 0 ? 0 : end - 1);
    return out.substr(start == std::string::npos ? 0 : start + 1);
  }

  ToolFolder folder_;
};

TEST_F(Convert, RefusesEachPictureItCannotNumberOrReadAndGoesOn) {
  // Every fault found before a picture is decoded; each gets its line, and
  // nothing is written for it.
  struct Case {
    const char* what;
    std::function<void()> lay_out;
    std::string arguments;
    std::vector<std::string> errors;  // the lines on standard error, in order
    int failed;
  };
  const std::vector<uint8_t> text = {'n', 'o', ' ', 'p', 'i', 'c'};
  auto nothing = [] {};
  const Case cases[] = {
      {"no number in the name",
       [&] { Put("face.png", text); },
       "face.png",
       {"face.png: no face number in the name (give one with --face N)"},
       1},
      {"number 0",
       [&] { Put("face 0.png", text); },
       "'face 0.png'",
       {"face 0.png: the number 0 in the name is no face number (1 to 783)"},
       1},
      {"number 784",
       [&] { Put("784.jpg", text); },
       "784.jpg",
       {"784.jpg: the number 784 in the name is no face number (1 to 783)"},
       1},
      {"a huge number",
       [&] { Put("12345678901234567890.bmp", text); },
       "12345678901234567890.bmp",
       {"12345678901234567890.bmp: the number 12345678901234567890 in the name is no face "
        "number (1 to 783)"},
       1},
      {"a missing file", nothing, "0006.png", {"0006.png: no such file"}, 1},
      {"an empty file",
       [&] { Put("0005.png", {}); },
       "0005.png",
       {"0005.png: is empty, not a picture"},
       1},
      {"a folder where a picture was expected",
       [&] { fs::create_directories(Here("pictures/0007.png")); },
       "pictures",
       {"pictures/0007.png: is a folder, not a picture file"},
       1},
      {"a folder of no pictures",
       [&] {
         Put("pictures/notes.txt", text);
         Put("pictures/0003.gif", text);
         Put("pictures/0004.png.txt", text);
       },
       "pictures",
       {"pictures: the folder holds no PNG, JPEG or BMP file"},
       1},
      {"two pictures of one face",
       [&] {
         Put("a/0009.png", {});
         Put("b/face 9.bmp", {});
       },
       "a/0009.png 'b/face 9.bmp'",
       {"a/0009.png: is empty, not a picture",
        "b/face 9.bmp: face 9 is already made from a/0009.png in this run"},
       2},
      {"one of each, in the order given",
       [&] {
         Put("0001.png", {});
         Put("pictures/0002.PNG", {});
         Put("pictures/0003.Jpeg", {});
         Put("pictures/0001.jpg", {});
         Put("pictures/x.bmp", text);
       },
       "0001.png pictures nothing.png",
       {"0001.png: is empty, not a picture",
        "pictures/0001.jpg: face 1 is already made from 0001.png in this run",
        "pictures/0002.PNG: is empty, not a picture", "pictures/0003.Jpeg: is empty, not a picture",
        "pictures/x.bmp: no face number in the name (give one with --face N)",
        "nothing.png: no face number in the name (give one with --face N)"},
       6},
      {"--face for a missing file", nothing, "--face 12 face.png", {"face.png: no such file"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_.elsewhere());
    fs::create_directories(folder_.elsewhere());
    c.lay_out();
    const RunResult result = Run(c.arguments);
    EXPECT_EQ(1, result.status);
    std::string errors;
    for (const std::string& line : c.errors) errors += "mugconvert: " + line + "\n";
    EXPECT_EQ(errors, result.err);
    EXPECT_EQ(Summary(0, 0, c.failed), LastLine(result.out)) << result.out;
    EXPECT_FALSE(fs::exists(folder_.bitmaps()));
    EXPECT_TRUE(LeftOvers().empty());
  }
}

TEST_F(Convert, UnreadablePictureFailsAlone) {
  if (folder_.under_emulator()) GTEST_SKIP() << "permissions are set with POSIX means";
  Put("0010.png", {'x'});
  fs::permissions(Here("0010.png"), fs::perms::owner_write);
  RunOptions options;
  options.arguments = "0010.png";
  if (std::ifstream(Here("0010.png")).is_open()) {
    // The tests have rights that ignore permissions (root): the program runs
    // as the ordinary user nobody, who must reach the folders.
    for (const char* wrapper :
         {"setpriv --reuid=nobody --regid=nogroup --clear-groups", "runuser -u nobody --"}) {
      if (std::system((std::string(wrapper) + " true >/dev/null 2>&1").c_str()) == 0) {
        options.wrapper = wrapper;
        break;
      }
    }
    if (options.wrapper.empty()) GTEST_SKIP() << "neither setpriv nor runuser can run as nobody";
    fs::permissions(folder_.root(), fs::perms::all);
    fs::permissions(folder_.tool_dir(), fs::perms::all);
    fs::permissions(folder_.elsewhere(), fs::perms::all);
    const std::string check = options.wrapper + " sh -c " +
                              Quote("test -x " + Quote(folder_.tool().string()) + " && test -w " +
                                    Quote(folder_.elsewhere().string()) + " && test -w " +
                                    Quote(folder_.tool_dir().string()));
    if (std::system(check.c_str()) != 0) {
      GTEST_SKIP() << "the user nobody cannot reach " << folder_.root()
                   << ": every folder above it must be searchable by all";
    }
  }
  const RunResult result = folder_.Run(options);
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("mugconvert: 0010.png: cannot be read\n", result.err);
  EXPECT_EQ(Summary(0, 0, 1), LastLine(result.out));
  EXPECT_FALSE(fs::exists(folder_.bitmaps()));
}

TEST_F(Convert, AWrongCommandLineConvertsNothing) {
  struct Case {
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {"", R"(PICTURE\|FOLDER is required)"},
      {"--fit wide 0001.png", R"(--fit: "wide" is none of cover, contain, stretch)"},
      {"--face 784 0001.png", R"(--face: "784" is no face number \(1 to 783\))"},
      {"--face 3 0001.png 0002.png", "--face names the face of one picture, and 2 are given"},
      {"--face 3 pictures",
       R"(--face names the face of one picture, not of the folder "pictures")"},
      {"--crop 1,2,3 0001.png", R"(--crop: "1,2,3" is no region X,Y,W,H .*)"},
      {"--background pink 0001.png", R"(--background: "pink" is no bank colour .*)"},
      {"--sharpen 0001.png", "The following argument was not expected: --sharpen"},
  };
  Put("0001.png", {});
  Put("0002.png", {});
  fs::create_directories(Here("pictures"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const RunResult result = Run(c.arguments);
    EXPECT_EQ(2, result.status);
    EXPECT_TRUE(std::regex_match(
        result.err, std::regex("mugconvert: " + c.message + "\nTry \"mugconvert --help\"\\.\n")))
        << result.err;
    EXPECT_EQ("", result.out);
    EXPECT_FALSE(fs::exists(folder_.bitmaps()));
  }
  const RunResult help = Run("--help");
  EXPECT_EQ(0, help.status);
  EXPECT_EQ(0u, help.out.find("Usage: mugconvert [options] PICTURE|FOLDER...\n")) << help.out;
  const RunResult version = Run("--version");
  EXPECT_EQ(0, version.status);
  EXPECT_TRUE(std::regex_match(version.out, std::regex(R"(mugconvert \d+\.\d+\.\d+\n)")))
      << version.out;
}

}  // namespace
