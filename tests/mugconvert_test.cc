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

#include "jpeg_exif.h"
#include "picture_bmp.h"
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

/// The bank's colour of index i as 0xRRGGBB: blue for bit 0, red for bit 1,
/// green for bit 2.
uint32_t Colour(int index) { return testsheet::Colour(index); }

/// The colour indices of a face bitmap as mugexport writes it: 4 bits a
/// pixel, bottom row first; empty when the file is no such bitmap.
Indices FaceOf(const std::vector<uint8_t>& bitmap) {
  if (bitmap.size() != kBitmapSize || bitmap[0] != 'B' || bitmap[1] != 'M') return {};
  Indices indices(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t byte = bitmap[118 + (kHeight - 1 - y) * 32 + x / 2];
      indices[y * kWidth + x] = x % 2 ? byte & 0x0F : byte >> 4;
    }
  }
  return indices;
}

/// A binary PPM of a picture of width x height, colour(x, y) as 0xRRGGBB.
std::vector<uint8_t> Ppm(int width, int height, const std::function<uint32_t(int, int)>& colour) {
  const std::string header =
      "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  std::vector<uint8_t> file(header.begin(), header.end());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t rgb = colour(x, y);
      file.insert(file.end(), {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                               static_cast<uint8_t>(rgb)});
    }
  }
  return file;
}

/// The PPM of a face's colours.
std::vector<uint8_t> PpmOf(const Indices& face) {
  return Ppm(kWidth, kHeight, [&](int x, int y) { return Colour(face[y * kWidth + x]); });
}

/// A face of pseudo-random colours, each pixel on its own, with only the
/// colours in the mask.
Indices RandomFace(uint32_t seed, uint8_t mask = 7) {
  std::mt19937 random(seed);
  Indices face(kWidth * kHeight);
  for (uint8_t& index : face) index = static_cast<uint8_t>(random() % 8 & mask);
  return face;
}

/// ImageMagick and netpbm, which make most of the test pictures.
bool HavePictureTools() {
  return std::system(
             "command -v convert >/dev/null 2>&1 && command -v pnmtopng >/dev/null 2>&1 "
             "&& command -v ppmtobmp >/dev/null 2>&1") == 0;
}

#define REQUIRE_PICTURE_TOOLS()                                                          \
  if (!HavePictureTools()) {                                                             \
    GTEST_SKIP() << "ImageMagick (convert) and netpbm (pnmtopng, ppmtobmp) are needed; " \
                    "Debian: imagemagick netpbm";                                        \
  }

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
  /// The face written as face n, empty when there is none.
  Indices Face(int n) const { return FaceOf(ReadBytes(folder_.bitmap(n))); }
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
    // Each count with its noun as the count asks.
    const auto counted = [](int n, const std::string& one, const std::string& many) {
      return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return "Wrote " + counted(written, "face bitmap", "face bitmaps") + " and left " +
           counted(kept, "existing one", "existing ones") + " alone" +
           (kept == 0   ? ""
            : kept == 1 ? " (--force replaces it)"
                        : " (--force replaces them)") +
           "; " + counted(failed, "picture", "pictures") + " failed\n";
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
    for (std::string line : c.errors) {
      // The pictures of a folder are named with the system's separator.
      if (folder_.under_emulator()) {
        line = std::regex_replace(line, std::regex("^pictures/"), "pictures\\");
      }
      errors += "mugconvert: " + line + "\n";
    }
    EXPECT_EQ(errors, result.err);
    EXPECT_EQ(Summary(0, 0, c.failed), LastLine(result.out)) << result.out;
    EXPECT_FALSE(fs::exists(folder_.bitmaps()));
    EXPECT_TRUE(LeftOvers().empty());
  }
}

TEST_F(Convert, APipeIsNoPictureFile) {
  if (folder_.under_emulator()) {
    GTEST_SKIP() << "Windows has no named pipes among its files: Wine shows a FIFO as no file";
  }
  ASSERT_EQ(0, std::system(("mkfifo " + Quote(Here("0008.png").string())).c_str()));
  const RunResult result = Run("0008.png");
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("mugconvert: 0008.png: is no plain file, not a picture file\n", result.err);
  EXPECT_EQ("Wrote 0 face bitmaps and left 0 existing ones alone; 1 picture failed\n",
            LastLine(result.out));
  EXPECT_FALSE(fs::exists(folder_.bitmaps()));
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
    options.wrapper = testtool::AsNobodyWrapper();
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

TEST_F(Convert, PicturesConvertedAtOnceGiveWhatOneAfterAnotherGives) {
  REQUIRE_PICTURE_TOOLS();
  // Photos of several sizes and formats, a damaged one in the middle, a
  // number claimed twice and one out of range: what fails, fails alone.
  std::string make;
  for (int n = 1; n <= 12; ++n) {
    const std::string name = (n < 10 ? "in/000" : "in/00") + std::to_string(n);
    make += "convert -seed " + std::to_string(n) + " -size " + std::to_string(200 + 40 * n) +
            "x300 plasma: " + name + (n % 3 == 0 ? ".png" : ".jpg") + " && ";
  }
  fs::create_directories(Here("in"));
  ASSERT_TRUE(Shell(make + "true"));
  Put("in/0006.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3});
  ASSERT_TRUE(Shell("cp in/0002.jpg 'in/0004 again.jpg' && cp in/0005.jpg in/0900.jpg"));
  const RunResult serial = Run("--jobs 1 --out one --preview one.png in");
  const RunResult parallel = Run("--jobs 5 --out many --preview many.png in");
  EXPECT_EQ(1, serial.status);
  EXPECT_EQ(1, parallel.status);
  const auto renamed = [](std::string text) {
    for (std::size_t at; (at = text.find("many")) != std::string::npos;) text.replace(at, 4, "one");
    return text;
  };
  EXPECT_EQ(serial.out, renamed(parallel.out));
  EXPECT_EQ(serial.err, parallel.err);
  EXPECT_NE(serial.err.find("0006.jpg: "), std::string::npos) << serial.err;
  EXPECT_NE(serial.err.find("face 4 is already made from"), std::string::npos) << serial.err;
  // 0006.jpg (damaged) claims face 6 before 0006.png, and "0004 again.jpg"
  // claims face 4 before 0004.jpg.
  EXPECT_EQ(LastLine(serial.out), Summary(11, 0, 4));
  for (int n = 1; n <= 12; ++n) {
    const fs::path name = folder_.bitmap(n).filename();
    EXPECT_EQ(ReadBytes(Here("one") / name), ReadBytes(Here("many") / name)) << n;
  }
  EXPECT_EQ(ReadBytes(Here("one.png")), ReadBytes(Here("many.png")));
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
      {"--crop 1,2,3 0001.png", R"(--crop: "1,2,3" is no region X,Y,W,H .*)"},
      {"--background pink 0001.png", R"(--background: "pink" is no bank colour .*)"},
      {"--jobs 0 0001.png", "--jobs: Value 0 not in range 1 to 1024"},
      {"--sharpen 3 0001.png", R"(--sharpen: "3" is not a number from 0 to 2)"},
      {"--blur 0001.png", "The following argument was not expected: --blur"},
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

/// The bytes of a PNG chunk: length, type, data, CRC-32 of type and data.
std::vector<uint8_t> PngChunk(const std::string& type, const std::vector<uint8_t>& data) {
  // The chunk's whole size first, and each field written into its place.
  std::vector<uint8_t> chunk(4 + type.size() + data.size() + 4);
  const auto put32 = [&chunk](std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) chunk[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  };
  put32(0, static_cast<uint32_t>(data.size()));
  std::copy(type.begin(), type.end(), chunk.begin() + 4);
  std::copy(data.begin(), data.end(), chunk.begin() + 4 + static_cast<std::ptrdiff_t>(type.size()));
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 4; i + 4 < chunk.size(); ++i) {
    crc ^= chunk[i];
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  put32(chunk.size() - 4, crc ^ 0xFFFFFFFFu);
  return chunk;
}

/// A PNG file that claims width x height (8-bit RGB) in a sound header and
/// ends after a few bytes of pixels.
std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height) {
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  for (uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8)
      header.push_back(static_cast<uint8_t>(value >> shift));
  }
  header.insert(header.end(), {8, 2, 0, 0, 0});
  const std::vector<uint8_t> ihdr = PngChunk("IHDR", header);
  const std::vector<uint8_t> idat = PngChunk("IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00});
  file.insert(file.end(), ihdr.begin(), ihdr.end());
  file.insert(file.end(), idat.begin(), idat.end());
  return file;
}

/// A 4-bit BMP of a face whose 16-entry colour table holds the bank's
/// colours at other places: entry order[i] is colour i, the other entries
/// are greys that no pixel uses.
std::vector<uint8_t> ShuffledBmp(const Indices& face, const std::array<int, 8>& order) {
  testpic::Bmp b;
  b.width = kWidth, b.height = kHeight, b.bits = 4, b.colours_used = 16;
  for (int entry = 0; entry < 16; ++entry) {
    uint32_t rgb = 0x101010u * static_cast<uint32_t>(entry + 1);
    for (int colour = 0; colour < 8; ++colour) {
      if (order[colour] == entry) rgb = Colour(colour);
    }
    b.palette.push_back(rgb);
  }
  b.pixels = testpic::Rows(kWidth, kHeight, 4, false, [&](int x, int y) {
    return static_cast<uint32_t>(order[face[y * kWidth + x]]);
  });
  return testpic::Write(b);
}

TEST_F(Convert, SpeaksTheUsersLanguageOrTheOneAsked) {
  // A picture of a Japanese name made into a face, one whose size is
  // refused from its header (a reason with numbers, the codec's on each
  // platform), the plural of the counts; a setting's error and the help.
  Put("顔写真 7.bmp", ShuffledBmp(RandomFace(17), {0, 1, 2, 3, 4, 5, 6, 7}));
  Put("大きい 8.png", PngClaiming(20000, 100));
  const std::string pictures = "--out 顔の画像 '顔写真 7.bmp' '大きい 8.png'";
  const struct {
    const char* locale;
    std::string arguments;
    int status;
    std::vector<std::string> out;  // lines of standard output, each found whole
    std::vector<std::string> err;  // lines of standard error, each found whole
  } cases[] = {
      {"ja_JP.UTF-8",
       pictures,
       1,
       {"顔ビットマップを \"顔の画像\" に書き出し中", "  顔   7：顔写真 7.bmp から",
        "顔ビットマップを 1 個書き出し、既存の 0 個をそのまま残しました。"
        "変換できなかった画像：1 枚"},
       {"mugconvert: 大きい 8.png: 画像が 20000 x 100 ピクセルで、16384 x 16384 を超えています"}},
      {"ja_JP.UTF-8",
       pictures + " --lang en",
       1,
       {"Writing face bitmaps into \"顔の画像\"", "  face   7 from 顔写真 7.bmp",
        "Wrote 1 face bitmap and left 0 existing ones alone; 1 picture failed"},
       {"mugconvert: 大きい 8.png: picture of 20000 x 100 pixels is larger than 16384 x 16384"}},
      {"en_US.UTF-8",
       "--lang ja --crop 10,0,64,80 --out 顔の画像 '顔写真 7.bmp'",
       1,
       {"顔ビットマップを 0 個書き出し、既存の 0 個をそのまま残しました。"
        "変換できなかった画像：1 枚"},
       {"mugconvert: 顔写真 7.bmp: 切り抜き範囲 10,0,64,80 が画像（64 x 80 ピクセル）の中に"
        "収まっていません"}},
      {"ja_JP.UTF-8",
       "--fit wide '顔写真 7.bmp'",
       2,
       {},
       {"mugconvert: --fit: \"wide\" は cover、contain、stretch のいずれでもありません",
        "使い方は \"mugconvert --help\" で表示できます。"}},
      {"en_US.UTF-8",
       "--help --lang ja",
       0,
       {"使い方: mugconvert [options] PICTURE|FOLDER...",
        "画像（PNG、JPEG、BMP）を、mugimport で読み込める顔ビットマップ NNNN.bmp に変換します。",
        "終了コードは、成功で 0、変換できなかった画像があれば 1、コマンドラインの誤りで 2 です。"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.arguments);
    fs::remove_all(Here("顔の画像"));
    RunOptions options;
    options.arguments = c.arguments;
    options.messages_locale = c.locale;
    const RunResult result = folder_.Run(options);
    EXPECT_EQ(c.status, result.status) << result.err;
    for (const auto& [lines, text] : {std::pair(&c.out, &result.out), {&c.err, &result.err}}) {
      for (const std::string& line : *lines) {
        EXPECT_NE(std::string::npos, ("\n" + *text).find("\n" + line + "\n")) << line << " in\n"
                                                                              << *text;
      }
    }
  }
  // The help of the options in Japanese, each beside its option: the
  // settings' table's and the program's own.
  RunOptions help;
  help.arguments = "--help";
  help.messages_locale = "ja_JP.UTF-8";
  const RunResult shown = folder_.Run(help);
  EXPECT_EQ(0, shown.status);
  for (const char* option : {
           R"(--fit MODE +cover（既定）：顔いっぱいに広げ)",
           R"(--dither MODE +search（既定。--tones face では diffusion）：誤差拡散の顔を)",
           R"(--brightness B +明るさ：)",
           R"(--jobs N:1～1024 の整数\n +同時に変換する画像の数)",
       }) {
    EXPECT_TRUE(std::regex_search(shown.out, std::regex(option))) << option << " in\n" << shown.out;
  }
}

TEST_F(Convert, ExactColoursComeOutPixelForPixelFromEveryFormat) {
  REQUIRE_PICTURE_TOOLS();
  // Each pixel on its own, so that any resampling or dithering shows.
  const Indices face = RandomFace(1);
  const Indices two = RandomFace(2, 4);  // black and green only
  Put("face.ppm", PpmOf(face));
  Put("two.ppm", PpmOf(two));
  struct Case {
    const char* what;
    std::string command;  // writes NNNN.xxx into elsewhere/
    bool two_colours;     // made from two.ppm: only black and green
  };
  const Case cases[] = {
      {"PNG, 8-bit RGB", "convert ../face.ppm PNG24:0001.png", false},
      {"PNG, 16-bit RGB", "convert ../face.ppm -depth 16 PNG48:0002.png", false},
      {"PNG, palette", "convert ../face.ppm PNG8:0003.png", false},
      {"PNG, interlaced", "convert ../face.ppm -interlace PNG PNG24:0004.png", false},
      {"PNG, RGBA", "convert ../face.ppm -alpha set PNG32:0005.png", false},
      {"PNG by netpbm", "pnmtopng ../face.ppm >0006.png", false},
      {"PNG by netpbm, 16-bit", "pamdepth 65535 ../face.ppm | pnmtopng >0007.png", false},
      {"PNG by netpbm, interlaced", "pnmtopng -interlace ../face.ppm >0008.png", false},
      {"BMP3, 24 bits", "convert ../face.ppm -type TrueColor BMP3:0011.bmp", false},
      {"BMP3, 4 bits", "convert ../face.ppm -type Palette BMP3:0012.bmp", false},
      {"BMP3, 8 bits RLE8", "convert ../face.ppm -type Palette -compress RLE BMP3:0013.bmp", false},
      {"BMP3, 1 bit", "convert ../two.ppm -type Palette -colors 2 BMP3:0014.bmp", true},
      {"BMP, 24 bits, version 5 header", "convert ../face.ppm -type TrueColor BMP:0015.bmp", false},
      {"BMP, 32 bits with alpha", "convert ../face.ppm -alpha set BMP:0016.bmp", false},
      {"BMP, 16 bits RGB565",
       "convert ../face.ppm -type TrueColor -define bmp:subtype=RGB565 BMP:0017.bmp", false},
      {"BMP, 16 bits RGB555",
       "convert ../face.ppm -type TrueColor -define bmp:subtype=RGB555 BMP:0018.bmp", false},
      {"BMP by netpbm, 24 bits", "ppmtobmp -bpp 24 ../face.ppm >0021.bmp", false},
      {"BMP by netpbm, 8 bits", "ppmtobmp -bpp 8 ../face.ppm >0022.bmp", false},
      {"BMP by netpbm, 4 bits", "ppmtobmp -bpp 4 ../face.ppm >0023.bmp", false},
      {"BMP by netpbm, 1 bit", "ppmtobmp -bpp 1 ../two.ppm >0024.bmp", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Here("in"));
    fs::create_directories(Here("in"));
    ASSERT_TRUE(Shell("cd in && " + std::string(c.command))) << c.command;
    fs::remove_all(folder_.bitmaps());
    const RunResult result = Run("in");
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.err);
    EXPECT_EQ(Summary(1, 0, 0), LastLine(result.out)) << result.out;
    ASSERT_EQ(1u, Written().size());
    const int n = std::stoi(Written()[0]);
    EXPECT_TRUE((c.two_colours ? two : face) == Face(n)) << "face " << n << " is not the picture";
  }
  // A 16-colour bitmap whose colour table lists the bank's colours in
  // another order, as a paint program may save it.
  Put("0031.bmp", ShuffledBmp(face, {15, 3, 9, 0, 12, 6, 1, 10}));
  Put("0032.bmp", ShuffledBmp(face, {7, 6, 5, 4, 3, 2, 1, 0}));
  const RunResult shuffled = Run("0031.bmp 0032.bmp");
  EXPECT_EQ(0, shuffled.status) << shuffled.err;
  EXPECT_TRUE(face == Face(31));
  EXPECT_TRUE(face == Face(32));
  EXPECT_TRUE(LeftOvers().empty());
}

TEST_F(Convert, FaceNumbersSeveralPicturesOnInTheOrderOfTheirNames) {
  // Each picture a face of its own colours, which come out pixel for pixel:
  // which bitmap holds which picture shows the numbering. The names sort
  // otherwise by their bytes, and the numbers in them do not count.
  struct Case {
    const char* what;
    std::vector<std::string> files;  // laid out in elsewhere/
    std::string arguments;
    std::vector<std::pair<int, std::string>> faces;  // face, the file it is made from
  };
  const Case cases[] = {
      {"numbers by their value",
       {"b.bmp", "a10.bmp", "a9.bmp"},
       "--face 5 b.bmp a10.bmp a9.bmp",
       {{5, "a9.bmp"}, {6, "a10.bmp"}, {7, "b.bmp"}}},
      {"a folder's pictures with the others, case and accents aside",
       {"scans/IMG_10.bmp", "scans/img_9.bmp", "scans/Émile.bmp", "emil.bmp", "c 1.bmp"},
       "--face 779 scans emil.bmp 'c 1.bmp'",
       {{779, "c 1.bmp"},
        {780, "emil.bmp"},
        {781, "scans/Émile.bmp"},
        {782, "scans/img_9.bmp"},
        {783, "scans/IMG_10.bmp"}}},
      {"one picture: the face given, not the name's",
       {"photo 42.bmp"},
       "--face 9 'photo 42.bmp'",
       {{9, "photo 42.bmp"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_.elsewhere());
    fs::remove_all(folder_.bitmaps());
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      Put(c.files[i],
          ShuffledBmp(RandomFace(100 + static_cast<uint32_t>(i)), {0, 1, 2, 3, 4, 5, 6, 7}));
    }
    const RunResult result = Run(c.arguments);
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.err);
    std::string lines;
    std::vector<std::string> bitmaps;
    for (const auto& [n, file] : c.faces) {
      const std::size_t i = std::find(c.files.begin(), c.files.end(), file) - c.files.begin();
      EXPECT_TRUE(RandomFace(100 + static_cast<uint32_t>(i)) == Face(n)) << "face " << n;
      std::string shown = file;
      if (folder_.under_emulator()) shown = std::regex_replace(shown, std::regex("/"), "\\");
      const std::string number = std::to_string(n);
      lines += "  face " + std::string(3 - std::min<std::size_t>(3, number.size()), ' ') + number +
               " from " + shown + "\n";
      bitmaps.push_back(folder_.bitmap(n).filename().string());
    }
    EXPECT_NE(std::string::npos, result.out.find(lines)) << result.out;
    EXPECT_EQ(bitmaps, Written());
  }
}

TEST_F(Convert, FaceNumbersPastTheLastFaceWriteNothing) {
  // Refused whole, before a question or a bitmap: not faces 1 and on, not
  // the faces that fit; a bitmap that is there stays as it is, even with
  // --force.
  struct Case {
    std::vector<std::string> files;
    std::string arguments;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {{"b.bmp", "a10.bmp", "a9.bmp"},
       "--force --face 782 b.bmp a10.bmp a9.bmp",
       {"b.bmp: would be face 784, past the bank's last face (783)",
        "--face 782: 3 pictures would be faces 782 to 784; none was converted (--face 781 fits "
        "them)"}},
      {{"in/x10.bmp", "in/x9.bmp", "in/x8.bmp", "in/X7.bmp"},
       "--face 782 in",
       {"in/x9.bmp: would be face 784, past the bank's last face (783)",
        "in/x10.bmp: would be face 785, past the bank's last face (783)",
        "--face 782: 4 pictures would be faces 782 to 785; none was converted (--face 780 fits "
        "them)"}},
  };
  const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    fs::remove_all(folder_.elsewhere());
    fs::remove_all(folder_.bitmaps());
    for (const std::string& file : c.files)
      Put(file, ShuffledBmp(RandomFace(7), {0, 1, 2, 3, 4, 5, 6, 7}));
    folder_.WriteBitmap(782, mine);
    const RunResult result = Run(c.arguments);
    EXPECT_EQ(1, result.status);
    std::string errors;
    for (std::string line : c.errors) {
      if (folder_.under_emulator()) line = std::regex_replace(line, std::regex("^in/"), "in\\");
      errors += "mugconvert: " + line + "\n";
    }
    EXPECT_EQ(errors, result.err);
    EXPECT_EQ("", result.out);
    EXPECT_EQ(std::vector<std::string>{"0782.bmp"}, Written());
    EXPECT_EQ(mine, ReadBytes(folder_.bitmap(782)));
    EXPECT_TRUE(LeftOvers().empty());
  }
}

TEST_F(Convert, TransparentPixelsTakeTheBackgroundColour) {
  REQUIRE_PICTURE_TOOLS();
  // Grey with alpha: black and white, the left half transparent.
  const Indices face = RandomFace(3, 7);
  std::string pam =
      "P7\nWIDTH 64\nHEIGHT 80\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n";
  std::vector<uint8_t> file(pam.begin(), pam.end());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      file.push_back(face[y * kWidth + x] % 2 ? 255 : 0);
      file.push_back(x < 32 ? 0 : 255);
    }
  }
  Put("grey.pam", file);
  ASSERT_TRUE(Shell("convert grey.pam -define png:color-type=4 0041.png"));
  ASSERT_TRUE(Shell("convert grey.pam -type GrayscaleAlpha BMP:0042.bmp"));
  for (const auto& [background, index] :
       {std::pair<std::string, int>{"", 7}, {"--background red", 2}, {"--background 1", 1}}) {
    SCOPED_TRACE(background);
    const RunResult result = Run("--force " + background + " 0041.png 0042.bmp");
    EXPECT_EQ(0, result.status) << result.err;
    for (int n : {41, 42}) {
      Indices expected(kWidth * kHeight);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          expected[y * kWidth + x] = x < 32 ? index : face[y * kWidth + x] % 2 ? 7 : 0;
        }
      }
      EXPECT_TRUE(expected == Face(n)) << "face " << n;
    }
  }
}

/// Four blocks of 32 x 40 in four bank colours: blue top left, red top
/// right, green bottom left, yellow bottom right; each of the eight
/// orientations shows them in another place.
uint32_t Blocks(int x, int y) {
  const uint32_t colours[2][2] = {{Colour(1), Colour(2)}, {Colour(4), Colour(6)}};
  return colours[y / 40][x / 32];
}

/// Whether the middle of each block of a face is the block's colour.
void ExpectBlocks(const Indices& face, const std::string& what) {
  ASSERT_EQ(std::size_t{kWidth * kHeight}, face.size()) << what;
  for (const auto& [x, y] : {std::pair{16, 20}, {48, 20}, {16, 60}, {48, 60}, {8, 8}, {56, 72}}) {
    EXPECT_EQ(Blocks(x, y), Colour(face[y * kWidth + x])) << what << " at " << x << "," << y;
  }
}

TEST_F(Convert, JpegIsTurnedUprightByItsExifOrientation) {
  REQUIRE_PICTURE_TOOLS();
  Put("upright.ppm", Ppm(kWidth, kHeight, Blocks));
  // What the stored pixels must be for the picture to stand upright under
  // each orientation, in ImageMagick's words.
  const char* stored[9] = {"",          "",           "-flop",       "-rotate 180",
                           "-flip",     "-transpose", "-rotate -90", "-transverse",
                           "-rotate 90"};
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    const std::string name = "o" + std::to_string(orientation);
    ASSERT_TRUE(Shell("convert upright.ppm " + std::string(stored[orientation]) + " -quality 95 " +
                      name + ".jpg"));
    Put("face " + std::to_string(orientation) + ".jpg",
        WithExifOrientation(ReadBytes(Here(name + ".jpg")), orientation));
  }
  ASSERT_TRUE(Shell("convert upright.ppm -quality 95 -interlace JPEG 0009.jpg"));
  ASSERT_TRUE(Shell("convert upright.ppm -colorspace Gray -quality 95 0010.jpeg"));
  const RunResult result =
      Run("--dither none 'face 1.jpg' 'face 2.jpg' 'face 3.jpg' 'face 4.jpg' "
          "'face 5.jpg' 'face 6.jpg' 'face 7.jpg' 'face 8.jpg' 0009.jpg "
          "0010.jpeg");
  EXPECT_EQ(0, result.status) << result.err;
  EXPECT_EQ(Summary(10, 0, 0), LastLine(result.out)) << result.out;
  for (int n = 1; n <= 9; ++n) ExpectBlocks(Face(n), "face " + std::to_string(n));
  // Greyscale: blue and red are dark greys, nearest to black; green and
  // yellow light ones, nearest to white.
  const Indices grey = Face(10);
  ASSERT_EQ(std::size_t{kWidth * kHeight}, grey.size());
  for (const auto& [x, y] : {std::pair{16, 20}, {48, 20}, {16, 60}, {48, 60}}) {
    EXPECT_EQ(y < 40 ? 0 : 7, grey[y * kWidth + x]) << x << "," << y;
  }
}

/// Whether a face's mean colour in linear light is a grey of one half, as
/// a flat grey picture of that light must come out.
void ExpectMeanGrey(const Indices& face) {
  for (int bit = 0; bit < 3; ++bit) {
    double sum = 0;
    for (uint8_t index : face) sum += index >> bit & 1;
    EXPECT_NEAR(0.5, sum / static_cast<double>(face.size()), 0.05) << "colour bit " << bit;
  }
  EXPECT_LT(std::count(face.begin(), face.end(), face[0]), kWidth * kHeight) << "no mix";
}

TEST_F(Convert, FitCropDitherAndBackgroundShapeTheFace) {
  REQUIRE_PICTURE_TOOLS();
  // 128 x 80: red on the left half, blue on the right.
  Put("wide.ppm", Ppm(128, 80, [](int x, int) { return x < 64 ? Colour(2) : Colour(1); }));
  ASSERT_TRUE(Shell("convert wide.ppm PNG24:wide.png"));
  // 64 x 80 of one grey, 50 % in linear light.
  Put("grey.ppm", Ppm(kWidth, kHeight, [](int, int) { return 0xBCBCBCu; }));
  ASSERT_TRUE(Shell("convert grey.ppm PNG24:grey.png"));
  struct Case {
    std::string arguments;
    std::function<void(const Indices&)> check;
  };
  auto column = [](const Indices& face, int x) {
    std::vector<int> seen;
    for (int y = 0; y < kHeight; ++y) seen.push_back(face[y * kWidth + x]);
    return seen;
  };
  const Case cases[] = {
      {"--dither none wide.png",  // cover: the middle 40 columns of the picture
       [&](const Indices& face) {
         EXPECT_EQ(std::vector<int>(kHeight, 2), column(face, 2));
         EXPECT_EQ(std::vector<int>(kHeight, 1), column(face, 61));
       }},
      {"--dither none --fit stretch wide.png",
       [&](const Indices& face) {
         EXPECT_EQ(std::vector<int>(kHeight, 2), column(face, 10));
         EXPECT_EQ(std::vector<int>(kHeight, 1), column(face, 53));
       }},
      {"--dither none --fit contain --background green wide.png",  // 64 x 40 in the middle
       [&](const Indices& face) {
         for (int y : {0, 10, 19, 60, 79}) EXPECT_EQ(4, face[y * kWidth + 10]) << y;
         for (int y : {25, 40, 54}) {
           EXPECT_EQ(2, face[y * kWidth + 10]) << y;
           EXPECT_EQ(1, face[y * kWidth + 53]) << y;
         }
       }},
      {"--dither none --crop 64,0,64,80 wide.png",
       [&](const Indices& face) { EXPECT_TRUE(Indices(kWidth * kHeight, 1) == face); }},
      {"--dither none --crop 0,0,64,80 wide.png",
       [&](const Indices& face) { EXPECT_TRUE(Indices(kWidth * kHeight, 2) == face); }},
      {"--dither none grey.png",  // the nearest colour everywhere
       [&](const Indices& face) {
         EXPECT_EQ(kWidth * kHeight, std::count(face.begin(), face.end(), face[0]));
       }},
      {"--dither diffusion grey.png",  // a mix whose mean is the grey in linear light
       [&](const Indices& face) { ExpectMeanGrey(face); }},
      {"grey.png", [&](const Indices& face) { ExpectMeanGrey(face); }},
      {"--dither ordered grey.png",  // the same, repeating every 8 pixels each way
       [&](const Indices& face) {
         ExpectMeanGrey(face);
         for (int y = 0; y < kHeight; ++y) {
           for (int x = 0; x < kWidth; ++x) {
             ASSERT_EQ(face[y * kWidth + x], face[(y % 8) * kWidth + x % 8]) << x << "," << y;
           }
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const RunResult result = Run("--force --face 5 " + c.arguments);
    ASSERT_EQ(0, result.status) << result.err;
    const Indices face = Face(5);
    ASSERT_EQ(std::size_t{kWidth * kHeight}, face.size());
    c.check(face);
  }
  // A crop outside the picture is an error for it.
  const RunResult outside = Run("--force --face 5 --crop 100,0,64,80 wide.png");
  EXPECT_EQ(1, outside.status);
  EXPECT_EQ(
      "mugconvert: wide.png: crop region 100,0,64,80 is not inside the picture of 128 x 80 "
      "pixels\n",
      outside.err);
}

// --crop face: each picture's line says the region found and its turn (and
// what was chosen for the face), and the face is the one that the line's
// options make by hand; --level off
// keeps the head as tilted as it is (no turn); where none is found, the
// face is the centre's, byte for byte.
TEST_F(Convert, CropFaceSaysTheRegionFoundAndOtherwiseTakesTheCentre) {
  REQUIRE_PICTURE_TOOLS();
  fs::copy_file(fs::path(MUG_FACE_PHOTOS) / "2008_002506.jpg", Here("party 3.jpg"));
  ASSERT_TRUE(Shell("convert rose: -resize 400% 'rose 4.png'"));
  // The options in the party's line of a run ("" where it has none).
  const auto options_of = [](const RunResult& run) {
    const std::string line = "  face   3 from party 3.jpg (face found: ";
    const std::size_t at = run.out.find(line);
    if (at == std::string::npos) return std::string();
    return run.out.substr(at + line.size(), run.out.find(')', at) - at - line.size());
  };
  const RunResult found = Run("--crop face 'party 3.jpg' 'rose 4.png'");
  ASSERT_EQ(0, found.status) << found.err;
  const std::string options = options_of(found);
  ASSERT_NE("", options) << found.out;
  EXPECT_NE(std::string::npos,
            found.out.find("  face   4 from rose 4.png (no face found: the centre)\n"))
      << found.out;
  // The head is in the picture's left half (the party's larger face),
  // tilted with its eye on the right lower: turned clockwise.
  int x = 0, y = 0, w = 0, h = 0;
  double turn = 0;
  ASSERT_EQ(5,
            std::sscanf(options.c_str(), "--crop %d,%d,%d,%d --rotate %lf", &x, &y, &w, &h, &turn))
      << options;
  EXPECT_EQ(w * 5, h * 4);
  EXPECT_LT(x + w / 2, 250);
  EXPECT_GT(turn, 10);
  const Indices with_face = Face(3), centre = Face(4);

  ASSERT_EQ(0, Run("--force " + options + " 'party 3.jpg'").status);
  EXPECT_TRUE(Face(3) == with_face);
  ASSERT_EQ(0, Run("--force 'rose 4.png' 'party 3.jpg'").status);
  EXPECT_TRUE(Face(4) == centre);
  EXPECT_FALSE(Face(3) == with_face);  // the party's centre is not its face

  // Level off: the region alone, unturned, and the face it makes by hand.
  const RunResult tilted = Run("--force --crop face --level off 'party 3.jpg'");
  ASSERT_EQ(0, tilted.status) << tilted.err;
  const std::string region = options_of(tilted);
  ASSERT_EQ(0u, region.find("--crop ")) << tilted.out;
  EXPECT_EQ(std::string::npos, region.find("--rotate")) << region;
  const Indices unturned = Face(3);
  EXPECT_FALSE(unturned == with_face);
  ASSERT_EQ(0, Run("--force " + region + " 'party 3.jpg'").status);
  EXPECT_TRUE(Face(3) == unturned);

  // The face's own sharpening and dither are in its line where none is
  // given; a dither given stays the options', and the line leaves it out.
  EXPECT_NE(std::string::npos, options.find(" --sharpen 1 --dither diffusion")) << options;
  const RunResult searched = Run("--force --crop face --dither search 'party 3.jpg'");
  ASSERT_EQ(0, searched.status) << searched.err;
  const std::string searched_options = options_of(searched);
  ASSERT_NE("", searched_options) << searched.out;
  EXPECT_EQ(std::string::npos, searched_options.find("--dither")) << searched_options;
  const Indices searched_face = Face(3);
  EXPECT_FALSE(searched_face == with_face);
  ASSERT_EQ(0, Run("--force --dither search " + searched_options + " 'party 3.jpg'").status);
  EXPECT_TRUE(Face(3) == searched_face);

  // A tone named at its default stays: --sharpen 0 keeps the face found
  // unsharpened, and the line does not sharpen it either.
  const RunResult unsharpened = Run("--force --crop face --sharpen 0 'party 3.jpg'");
  ASSERT_EQ(0, unsharpened.status) << unsharpened.err;
  const std::string unsharpened_options = options_of(unsharpened);
  EXPECT_EQ(std::string::npos, unsharpened_options.find("--sharpen")) << unsharpened_options;
  EXPECT_FALSE(Face(3) == with_face);

  // A turn by hand goes with a region by hand, not with the face's own.
  const RunResult both = Run("--force --crop face --rotate 5 'party 3.jpg'");
  EXPECT_EQ(1, both.status);
  EXPECT_NE(std::string::npos, both.err.find("party 3.jpg: a turn (rotate) goes with a region"))
      << both.err;
}

TEST_F(Convert, RefusesWhatIsNoSoundPictureBeforeItsPixels) {
  REQUIRE_PICTURE_TOOLS();
  Put("sound.ppm", Ppm(kWidth, kHeight, Blocks));
  ASSERT_TRUE(
      Shell("convert sound.ppm PNG24:sound.png && convert sound.ppm sound.jpg && "
            "convert sound.ppm -type TrueColor BMP3:sound.bmp"));
  auto cut = [&](const std::string& name, std::size_t keep) {
    std::vector<uint8_t> bytes = ReadBytes(Here(name));
    bytes.resize(std::min(bytes.size(), keep));
    return bytes;
  };
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string reason;  // a regular expression
  };
  const std::string text = "This is no picture at all.\n";
  const Case cases[] = {
      {"0001.png", std::vector<uint8_t>(text.begin(), text.end()),
       "not a PNG, JPEG or BMP picture"},
      {"0002.jpg", cut("sound.png", 8), "truncated or corrupt PNG file"},
      {"0003.png", cut("sound.png", 100), "truncated or corrupt PNG file"},
      {"0004.jpg", cut("sound.jpg", 300), "truncated or corrupt JPEG file"},
      {"0005.bmp", cut("sound.bmp", 1000), "truncated BMP file"},
      {"0006.png", PngClaiming(20000, 16),
       "picture of 20000 x 16 pixels is larger than 16384 x 16384"},
      {"0007.png", PngClaiming(16, 16385),
       "picture of 16 x 16385 pixels is larger than 16384 x 16384"},
      {"0008.png", PngClaiming(10001, 10000),
       "picture of 10001 x 10000 pixels is larger than 100000000 pixels"},
      {"0009.png", PngClaiming(0xFFFFFFF0u, 0xFFFFFFF0u), "[a-z].*"},
  };
  Put("0010.png", ReadBytes(Here("sound.png")));
  std::string arguments = "0010.png";
  for (const Case& c : cases) {
    Put(c.name, c.bytes);
    arguments += " " + c.name;
  }
  const RunResult result = Run(arguments);
  EXPECT_EQ(1, result.status);
  std::string pattern;
  for (const Case& c : cases)
    pattern += "mugconvert: " + std::regex_replace(c.name, std::regex("\\."), "\\.") + ": " +
               c.reason + "\n";
  EXPECT_TRUE(std::regex_match(result.err, std::regex(pattern))) << result.err;
  EXPECT_EQ(Summary(1, 0, 9), LastLine(result.out)) << result.out;
  // Only the sound picture's face is written, and no temporary file is left.
  EXPECT_EQ(std::vector<std::string>{"0010.bmp"}, Written());
  EXPECT_TRUE(LeftOvers().empty());
}

TEST_F(Convert, LeavesExistingBitmapsAloneUnlessForced) {
  REQUIRE_PICTURE_TOOLS();
  const Indices face = RandomFace(7);
  Put("new/0003.ppm", PpmOf(face));
  ASSERT_TRUE(
      Shell("convert new/0003.ppm new/0003.png && cp new/0003.png new/0004.png && "
            "cp new/0003.png new/0005.png && rm new/0003.ppm"));
  // A user's own bitmap, and a folder named like a bitmap.
  const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
  folder_.WriteBitmap(3, mine);
  fs::create_directories(folder_.bitmap(4));

  const RunResult kept = Run("new");
  EXPECT_EQ(0, kept.status) << kept.err;
  // With no console of its own (standard input a file), nothing is asked.
  EXPECT_EQ(std::string::npos, kept.out.find("replace them?")) << kept.out;
  EXPECT_EQ(Summary(1, 2, 0), LastLine(kept.out)) << kept.out;
  EXPECT_EQ(mine, ReadBytes(folder_.bitmap(3)));
  EXPECT_TRUE(fs::is_directory(folder_.bitmap(4)));
  EXPECT_TRUE(face == Face(5));

  fs::remove(folder_.bitmap(4));
  const RunResult forced = Run("--force new");
  EXPECT_EQ(0, forced.status) << forced.err;
  EXPECT_EQ(Summary(3, 0, 0), LastLine(forced.out)) << forced.out;
  for (int n : {3, 4, 5}) EXPECT_TRUE(face == Face(n)) << n;

  // A bitmap that cannot be replaced fails that picture only.
  fs::permissions(folder_.bitmap(4), fs::perms::owner_read);
  const RunResult stuck = Run("--force new");
  EXPECT_EQ(1, stuck.status);
  EXPECT_TRUE(std::regex_match(
      stuck.err, std::regex(R"(mugconvert: new.0004\.png: cannot write ".*mug_3bit.0004\.bmp"\n)")))
      << stuck.err;
  EXPECT_EQ(Summary(2, 0, 1), LastLine(stuck.out)) << stuck.out;
  EXPECT_TRUE(LeftOvers().empty());
}

TEST_F(Convert, WritesIntoTheFolderOutNamesAndMakesIt) {
  REQUIRE_PICTURE_TOOLS();
  Put("0100.ppm", PpmOf(RandomFace(8)));
  ASSERT_TRUE(Shell("convert 0100.ppm 0100.bmp"));
  const RunResult result = Run("--out made/faces 0100.bmp");
  EXPECT_EQ(0, result.status) << result.err;
  EXPECT_TRUE(RandomFace(8) == FaceOf(ReadBytes(Here("made/faces/0100.bmp"))));
  EXPECT_FALSE(fs::exists(folder_.bitmaps()));
  // A folder that cannot be made: each picture fails.
  Put("plain", {1});
  const RunResult blocked = Run("--out plain/faces 0100.bmp");
  EXPECT_EQ(1, blocked.status);
  EXPECT_EQ("mugconvert: 0100.bmp: cannot create the folder \"plain/faces\"\n", blocked.err);
}

TEST_F(Convert, PicturesNamedInAnyScriptGiveTheFacesOfTheirNumbers) {
  // Each picture's face must equal the one made from the same bytes under
  // an ASCII name, its name must print as it is, and it must be read by its
  // own name (a code page that cannot hold it must not change it).
  REQUIRE_PICTURE_TOOLS();
  Put("plain.ppm", PpmOf(RandomFace(9)));
  ASSERT_TRUE(
      Shell("convert plain.ppm 0021.png && convert plain.ppm -quality 95 0022.jpg && "
            "convert plain.ppm BMP3:0023.bmp"));
  const RunResult ascii = Run("0021.png 0022.jpg 0023.bmp");
  ASSERT_EQ(0, ascii.status) << ascii.err;
  std::vector<Indices> expected;
  for (int n : {21, 22, 23}) expected.push_back(Face(n));
  fs::remove_all(folder_.bitmaps());

  const std::string names[] = {"café 21.png", "顔 22.jpg", "лицо 23.bmp"};
  ASSERT_TRUE(
      Shell("mkdir -p named && cp 0021.png 'named/café 21.png' && "
            "cp 0022.jpg 'named/顔 22.jpg' && cp 0023.bmp 'named/лицо 23.bmp'"));
  const RunResult named = Run(Quote("named/" + names[0]) + " named/" + Quote(names[1]) + " " +
                              Quote("named/" + names[2]));
  EXPECT_EQ(0, named.status) << named.err;
  for (const std::string& name : names) {
    EXPECT_NE(std::string::npos, named.out.find(name)) << named.out;
  }
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(expected[i] == Face(21 + i)) << names[i];

  // On Linux a name is bytes, passed on as they are: not UTF-8 either.
  if (!folder_.under_emulator()) {
    fs::remove_all(folder_.bitmaps());
    ASSERT_TRUE(Shell("cp 0021.png \"$(printf 'named/\\377 24.png')\""));
    const RunResult bytes = Run("\"$(printf 'named/\\377 24.png')\"");
    EXPECT_EQ(0, bytes.status) << bytes.err;
    EXPECT_NE(std::string::npos, bytes.out.find("from named/\xFF 24.png")) << bytes.out;
    EXPECT_TRUE(expected[0] == Face(24));
    fs::remove(Here("named/\xFF 24.png"));
  }

  // And as a folder's pictures, listed by their names.
  fs::remove_all(folder_.bitmaps());
  const RunResult listed = Run("named");
  EXPECT_EQ(0, listed.status) << listed.err;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(expected[i] == Face(21 + i)) << names[i];
  EXPECT_TRUE(folder_.DecoyUntouched());
}

TEST_F(Convert, PreviewShowsEachFittedPictureBesideItsFace) {
  REQUIRE_PICTURE_TOOLS();
  ASSERT_TRUE(
      Shell("convert -size 200x150 gradient:yellow-navy 0012.png && "
            "convert -size 64x80 plasma:fractal -seed 4 0700.jpg"));
  const RunResult result = Run("--preview looks/preview.png 0012.png 0700.jpg");
  ASSERT_EQ(0, result.status) << result.err;
  const testpng::Image png = testpng::Decode(ReadBytes(Here("looks/preview.png")));
  // Two cells of 516 x 348, 8 pixels apart.
  ASSERT_EQ(8 + 2 * (516 + 8), png.width);
  ASSERT_EQ(8 + 348 + 8, png.height);
  const int numbers[] = {12, 700};
  for (int cell = 0; cell < 2; ++cell) {
    const int left = 8 + cell * (516 + 8), top = 8;
    const Indices face = Face(numbers[cell]);
    ASSERT_EQ(std::size_t{kWidth * kHeight}, face.size());
    for (int y = 0; y < kHeight; y += 7) {
      for (int x = 0; x < kWidth; x += 5) {
        EXPECT_EQ(Colour(face[y * kWidth + x]), png.At(left + 260 + x * 4 + 3, top + y * 4 + 3))
            << "cell " << cell << " " << x << "," << y;
      }
    }
    EXPECT_EQ(std::to_string(numbers[cell]),
              testsheet::ReadNumber(png, left, top + 320, 516, 28, 4));
  }
  // The fitted gradient: yellow at the top, navy at the bottom.
  const uint32_t top_left = png.At(8 + 2, 8 + 2), bottom_left = png.At(8 + 2, 8 + 317);
  EXPECT_GT(top_left >> 8 & 0xFF, 0xC0u);
  EXPECT_LT(bottom_left >> 8 & 0xFF, 0x40u);
  EXPECT_TRUE(LeftOvers().empty());
}

TEST_F(Convert, RoundTripThroughTheBankGivesBackTheFace) {
  REQUIRE_PICTURE_TOOLS();
  folder_.AddTool(MUG_DEFAULT_TOOL, "MUG_TOOL");
  folder_.AddTool(MUG_DEFAULT_EXPORT_TOOL, "MUG_EXPORT_TOOL");
  ASSERT_TRUE(Shell("convert -size 300x200 gradient:red-cyan -swirl 90 'photo 42.jpg'"));
  const RunResult converted = Run("'photo 42.jpg'");
  ASSERT_EQ(0, converted.status) << converted.err;
  const std::vector<uint8_t> bitmap = ReadBytes(folder_.bitmap(42));
  ASSERT_EQ(kBitmapSize, bitmap.size());

  folder_.WriteBank(std::vector<uint8_t>(1503360, 0xFF));
  RunOptions import;
  import.tool = folder_.tool_dir() / fs::path(MUG_DEFAULT_TOOL).filename();
  const RunResult imported = folder_.Run(import);
  ASSERT_EQ(0, imported.status) << imported.out;
  EXPECT_NE(std::string::npos, imported.out.find("mugstore.s5:")) << imported.out;

  RunOptions export_options;
  export_options.tool = folder_.tool_dir() / fs::path(MUG_DEFAULT_EXPORT_TOOL).filename();
  export_options.arguments = "--out exported";
  const RunResult exported = folder_.Run(export_options);
  ASSERT_EQ(0, exported.status) << exported.err;
  EXPECT_EQ(bitmap, ReadBytes(Here("exported/0042.bmp")));
}

TEST_F(Convert, AsksForTheNumberOfOnePictureOnAConsole) {
  REQUIRE_PICTURE_TOOLS();
  if (folder_.under_emulator()) {
    GTEST_SKIP() << "Wine's console reads Enter as a carriage return typed once it is ready; "
                    "console_wait_test.cc asks the Windows build";
  }
  if (std::system("command -v script >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "util-linux's script, which gives the program a terminal, is not installed";
  }
  const Indices face = RandomFace(9);
  Put("face.ppm", PpmOf(face));
  ASSERT_TRUE(Shell("convert face.ppm face.png"));
  // Standard input a terminal (script's), fed the answer.
  auto on_console = [&](const std::string& answer) {
    const fs::path out = folder_.root() / "console.txt";
    const std::string command = "cd " + Quote(folder_.elsewhere().string()) + " && printf " +
                                Quote(answer) + " | script -qec " +
                                Quote(Quote(folder_.tool().string()) + " face.png") +
                                " /dev/null >" + Quote(out.string()) + " 2>&1";
    RunResult result;
    result.status = std::system(("sh -c " + Quote(command)).c_str()) == 0 ? 0 : 1;
    const std::vector<uint8_t> bytes = ReadBytes(out);
    result.out = ToolFolder::FoldLineEnds(std::string(bytes.begin(), bytes.end()));
    return result;
  };
  const RunResult asked = on_console("42\n");
  EXPECT_EQ(0, asked.status) << asked.out;
  EXPECT_NE(std::string::npos, asked.out.find("Face number for face.png (1-783): ")) << asked.out;
  EXPECT_TRUE(face == Face(42));

  const RunResult wrong = on_console("900\n");
  EXPECT_EQ(1, wrong.status) << wrong.out;
  EXPECT_NE(
      std::string::npos,
      wrong.out.find("mugconvert: face.png: the number 900 typed is no face number (1 to 783)"))
      << wrong.out;
  EXPECT_EQ(std::vector<std::string>{"0042.bmp"}, Written());

  // Not on a console: no question, an error.
  const RunResult file = Run("face.png");
  EXPECT_EQ(1, file.status);
  EXPECT_EQ("mugconvert: face.png: no face number in the name (give one with --face N)\n",
            file.err);
  EXPECT_EQ(std::string::npos, file.out.find("Face number for")) << file.out;
}

}  // namespace
