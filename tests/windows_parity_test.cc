// The Linux and the Windows build (under Wine) on the same pictures: PNG
// and BMP decode to the same pixels and give the same face bitmaps byte for
// byte; a JPEG decodes to pixels within a small difference (the two systems'
// decoders round and upsample colour differently); every bad input gets the
// same message and status from both mugconvert programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tool_folder.h"

namespace {

namespace fs = std::filesystem;
using testtool::Quote;
using testtool::ReadBytes;
using testtool::RunOptions;
using testtool::RunResult;
using testtool::ToolFolder;
using testtool::WriteBytes;

// One build's programs, copied into a scratch folder of their own.
struct Build {
  Build(const char* convert, const char* dump, std::string wrapper)
      : folder(convert, "MUG_PARITY_CONVERT"),
        dump(folder.AddTool(dump, "MUG_PARITY_DUMP")),
        wrapper(std::move(wrapper)) {}

  /// Runs a program of this build from elsewhere/ with these arguments;
  /// standard input is empty, the console's line ends are LF.
  RunResult Run(const fs::path& tool, const std::string& arguments) const {
    RunOptions options;
    options.tool = tool;
    options.wrapper = wrapper;
    options.arguments = arguments;
    RunResult result = folder.Run(options);
    result.out = ToolFolder::FoldLineEnds(result.out);
    result.err = ToolFolder::FoldLineEnds(result.err);
    return result;
  }
  RunResult Convert(const std::string& arguments) const { return Run(folder.tool(), arguments); }

  /// A picture of this build's working folder.
  fs::path Picture(const std::string& name) const { return folder.elsewhere() / name; }

  ToolFolder folder;
  fs::path dump;
  std::string wrapper;  // the emulator that runs this build's programs
};

class Parity : public testing::Test {
 protected:
  Parity()
      : linux_(MUG_LINUX_CONVERT, MUG_LINUX_DUMP, ""),
        windows_(MUG_WINDOWS_CONVERT, MUG_WINDOWS_DUMP, MUG_WINE_RUN) {}

  /// Puts the same picture file into both builds' working folders.
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) const {
    WriteBytes(linux_.Picture(name), bytes);
    WriteBytes(windows_.Picture(name), bytes);
  }

  /// Makes a picture with ImageMagick (convert ARGUMENTS FORMAT:NAME) in
  /// both builds' working folders; false when convert fails.
  bool Make(const std::string& name, const std::string& arguments,
            const std::string& format = "") const {
    const fs::path path = linux_.Picture(name);
    const std::string command = "cd " + Quote(linux_.folder.elsewhere().string()) + " && convert " +
                                arguments + " " + Quote(format + name) + " 2>/dev/null";
    if (std::system(command.c_str()) != 0 || !fs::exists(path)) return false;
    WriteBytes(windows_.Picture(name), ReadBytes(path));
    return true;
  }

  /// Both builds' mugconvert on the pictures of names with settings: the
  /// same lines, and faces first to last the same bytes.
  void ExpectTheSameFaces(const std::string& settings, const std::string& names, int first,
                          int last) const {
    SCOPED_TRACE(settings);
    const std::string arguments = "--force " + settings + names;
    const RunResult on_linux = linux_.Convert(arguments), on_windows = windows_.Convert(arguments);
    ASSERT_EQ(on_linux.status, 0) << on_linux.err;
    ASSERT_EQ(on_windows.status, 0) << on_windows.err;
    // The first line names the output folder, as each system writes it.
    EXPECT_EQ(on_windows.out.substr(on_windows.out.find('\n')),
              on_linux.out.substr(on_linux.out.find('\n')));
    for (int face = first; face <= last; ++face) {
      const std::vector<uint8_t> bitmap = ReadBytes(linux_.folder.bitmap(face));
      ASSERT_FALSE(bitmap.empty()) << "face " << face;
      EXPECT_TRUE(ReadBytes(windows_.folder.bitmap(face)) == bitmap)
          << "face " << face << " differs";
    }
  }

  Build linux_;
  Build windows_;
};

// A decoded picture as picture_dump writes it.
struct Pam {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  std::string error;  // picture_dump's message when it did not decode
};

Pam Dump(const Build& build, const std::string& picture) {
  Pam pam;
  const std::string out = picture + ".pam";
  const RunResult result = build.Run(build.dump, Quote(picture) + " " + Quote(out));
  if (result.status != 0) {
    pam.error = "status " + std::to_string(result.status) + ": " + result.err;
    return pam;
  }
  const std::vector<uint8_t> bytes = ReadBytes(build.Picture(out));
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t end = text.find("ENDHDR\n");
  if (end == std::string::npos ||
      std::sscanf(text.c_str(), "P7\nWIDTH %d\nHEIGHT %d", &pam.width, &pam.height) != 2) {
    pam.error = "no PAM file";
    return pam;
  }
  pam.rgba.assign(bytes.begin() + static_cast<std::ptrdiff_t>(end + 7), bytes.end());
  return pam;
}

// The plasma pictures of ImageMagick: the same pixels for the same seed.
std::string Plasma(int width, int height) {
  return "-size " + std::to_string(width) + "x" + std::to_string(height) +
         " -seed 7 plasma:fractal";
}

struct DecodeCase {
  const char* name;
  const char* arguments;  // ImageMagick's, after the source picture
  const char* format;     // ImageMagick's prefix of the output name
};

// PNG in each colour type and depth, BMP in each of our reader's variants.
const DecodeCase kExactCases[] = {
    {"rgb8.png", "-depth 8 -define png:color-type=2", ""},
    {"rgba8.png", "-alpha set -channel A -fx i/w +channel -depth 8", ""},
    {"rgb16.png", "-depth 16 -define png:color-type=2", ""},
    {"rgba16.png", "-alpha set -channel A -fx j/h +channel -depth 16", ""},
    {"grey1.png", "-colorspace gray -type bilevel", ""},
    {"grey2.png", "-colorspace gray -depth 2", ""},
    {"grey16.png", "-colorspace gray -depth 16", ""},
    {"greyalpha.png",
     "-colorspace gray -alpha set -channel A -fx i/w +channel "
     "-define png:color-type=4",
     ""},
    {"palette.png", "-colors 16 -type palette", ""},
    {"palette-alpha.png", "-colors 8 -fuzz 10% -transparent '#808080' -type PaletteAlpha", ""},
    {"interlaced.png", "-depth 8 -interlace PNG", ""},
    {"gamma.png", "-depth 8 -set gamma 0.8", ""},
    {"gamma-palette.png", "-colors 16 -type palette -set gamma 1.0", ""},
    {"rgb24.bmp", "-type truecolor", "BMP3:"},
    {"palette8.bmp", "-colors 200 -type palette", "BMP3:"},
    {"palette4.bmp", "-colors 16 -type palette -depth 4", "BMP3:"},
    {"rle8.bmp", "-colors 100 -type palette -compress RLE", "BMP3:"},
    {"rgba32.bmp", "-alpha set -channel A -fx i/w +channel -define bmp:format=bmp4", ""},
};

TEST_F(Parity, PngAndBmpDecodeToTheSamePixels) {
  for (const DecodeCase& c : kExactCases) {
    ASSERT_TRUE(Make(c.name, Plasma(97, 61) + " " + c.arguments, c.format)) << c.name;
    const Pam on_linux = Dump(linux_, c.name), on_windows = Dump(windows_, c.name);
    ASSERT_EQ(on_linux.error, "") << c.name;
    ASSERT_EQ(on_windows.error, "") << c.name;
    EXPECT_EQ(on_windows.width, on_linux.width) << c.name;
    EXPECT_EQ(on_windows.height, on_linux.height) << c.name;
    EXPECT_TRUE(on_windows.rgba == on_linux.rgba) << c.name << " decodes differently";
  }
}

// The pixels of a 16-bit picture as ImageMagick decodes them, each sample
// rounded to 8 bits as both builds round it: v x 255 / 65535.
std::vector<uint8_t> Reference(const fs::path& picture) {
  const fs::path out = picture.string() + ".rgba";
  const std::string command = "convert " + Quote(picture.string()) + " -depth 16 -endian MSB " +
                              Quote("rgba:" + out.string());
  if (std::system(command.c_str()) != 0) return {};
  const std::vector<uint8_t> wide = ReadBytes(out);
  std::vector<uint8_t> rgba;
  for (std::size_t i = 0; i + 1 < wide.size(); i += 2) {
    const uint32_t sample = static_cast<uint32_t>(wide[i]) << 8 | wide[i + 1];
    rgba.push_back(static_cast<uint8_t>((sample * 255 + 32767) / 65535));
  }
  return rgba;
}

// 16 bits a sample, interlaced, in each colour type; with the gAMA, cHRM
// and sRGB chunks that ImageMagick writes, with a gAMA chunk alone that
// asks for no correction, and with none.
const DecodeCase kWideInterlacedCases[] = {
    {"interlaced16.png", "-depth 16 -interlace PNG", ""},
    {"interlaced-rgba16.png", "-alpha set -channel A -fx j/h +channel -depth 16 -interlace PNG",
     ""},
    {"interlaced-grey16.png", "-colorspace gray -depth 16 -interlace PNG", ""},
    {"interlaced-bare-grey16.png",
     "-colorspace gray -depth 16 -interlace PNG -define png:exclude-chunks=all", ""},
    {"interlaced-greyalpha16.png",
     "-colorspace gray -alpha set -channel A -fx i/w +channel -depth 16 "
     "-define png:color-type=4 -interlace PNG",
     ""},
};

TEST_F(Parity, WideInterlacedPngDecodesToTheSamePixels) {
  for (const DecodeCase& c : kWideInterlacedCases) {
    ASSERT_TRUE(Make(c.name, Plasma(97, 61) + " " + c.arguments)) << c.name;
    const Pam on_linux = Dump(linux_, c.name), on_windows = Dump(windows_, c.name);
    ASSERT_EQ(on_linux.error, "") << c.name;
    ASSERT_EQ(on_windows.error, "") << c.name;
    const std::vector<uint8_t> reference = Reference(linux_.Picture(c.name));
    ASSERT_FALSE(reference.empty()) << c.name;
    EXPECT_TRUE(on_windows.rgba == reference) << c.name << ": the Windows build decodes it wrongly";
    EXPECT_TRUE(on_linux.rgba == reference) << c.name << ": the Linux build decodes it wrongly";
  }
}

// The JPEG file with an Exif block (APP1) right after its start marker that
// holds one orientation tag (0x0112, SHORT) of this value, big-endian.
std::vector<uint8_t> WithOrientation(const std::vector<uint8_t>& jpeg, int orientation) {
  const std::vector<uint8_t> app1 = {0xFF, 0xE1,
                                     0x00, 0x22,
                                     'E',  'x',
                                     'i',  'f',
                                     0,    0,  // marker, length 34
                                     'M',  'M',
                                     0x00, 0x2A,
                                     0x00, 0x00,
                                     0x00, 0x08,  // TIFF header, IFD at 8
                                     0x00, 0x01,  // one entry
                                     0x01, 0x12,
                                     0x00, 0x03,
                                     0x00, 0x00,
                                     0x00, 0x01,  // orientation, SHORT, 1
                                     0x00, static_cast<uint8_t>(orientation),
                                     0x00, 0x00,  // its value
                                     0x00, 0x00,
                                     0x00, 0x00};  // no next IFD
  std::vector<uint8_t> file(jpeg.begin(), jpeg.begin() + 2);
  file.insert(file.end(), app1.begin(), app1.end());
  file.insert(file.end(), jpeg.begin() + 2, jpeg.end());
  return file;
}

TEST_F(Parity, JpegAndGammaCorrectedWidePngDecodeWithinASmallDifference) {
  struct JpegCase {
    const char* name;
    std::string arguments;
    int orientation;  // 0: no Exif block
  };
  const JpegCase cases[] = {
      {"baseline444.jpg", Plasma(97, 61) + " -sampling-factor 1x1 -quality 90", 0},
      {"baseline420.jpg", Plasma(300, 200) + " -blur 0x1 -sampling-factor 2x2 -quality 85", 0},
      {"progressive.jpg", Plasma(97, 61) + " -interlace JPEG -quality 90", 0},
      {"grey.jpg", Plasma(97, 61) + " -colorspace gray -quality 90", 0},
      {"wizard.jpg", "wizard: -quality 85", 0},
      {"rose.jpg", "rose: -quality 85", 0},
      {"mirrored.jpg", Plasma(97, 61) + " -quality 90", 2},
      {"upside-down.jpg", Plasma(97, 61) + " -quality 90", 3},
      {"lying-left.jpg", Plasma(97, 61) + " -quality 90", 6},
      {"lying-right.jpg", Plasma(97, 61) + " -quality 90", 8},
      // libpng's gamma correction of 16-bit samples goes through tables of
      // its own; here each sample is corrected exactly, then rounded.
      {"gamma16.png", Plasma(97, 61) + " -depth 16 -set gamma 0.8", 0},
      {"gamma16-interlaced.png", Plasma(97, 61) + " -depth 16 -set gamma 0.8 -interlace PNG", 0},
  };
  for (const JpegCase& c : cases) {
    ASSERT_TRUE(Make(c.name, c.arguments)) << c.name;
    if (c.orientation != 0) {
      Put(c.name, WithOrientation(ReadBytes(linux_.Picture(c.name)), c.orientation));
    }
    const Pam on_linux = Dump(linux_, c.name), on_windows = Dump(windows_, c.name);
    ASSERT_EQ(on_linux.error, "") << c.name;
    ASSERT_EQ(on_windows.error, "") << c.name;
    ASSERT_EQ(on_windows.width, on_linux.width) << c.name;
    ASSERT_EQ(on_windows.height, on_linux.height) << c.name;
    ASSERT_EQ(on_windows.rgba.size(), on_linux.rgba.size()) << c.name;
    // JPEG colour upsampling differs most at sharp colour edges: a small
    // mean, and nearly every sample close.
    std::vector<int> differences;
    for (std::size_t i = 0; i < on_linux.rgba.size(); ++i) {
      differences.push_back(std::abs(on_windows.rgba[i] - on_linux.rgba[i]));
    }
    double mean = 0;
    for (int d : differences) mean += d;
    mean /= static_cast<double>(differences.size());
    std::sort(differences.begin(), differences.end());
    const int p99 = differences[differences.size() * 99 / 100];
    EXPECT_LE(mean, 2.0) << c.name;
    EXPECT_LE(p99, 16) << c.name;
    RecordProperty(std::string(c.name) + ".mean", std::to_string(mean));
    RecordProperty(std::string(c.name) + ".largest", std::to_string(differences.back()));
  }
}

TEST_F(Parity, PngAndBmpGiveTheSameFaceBitmaps) {
  // Smaller and larger than a face, wider and taller, and one that is a face
  // already: resampled both ways, cropped, and passed through.
  const struct {
    const char* name;
    std::string arguments;
    const char* format;
  } pictures[] = {
      {"0001.png", Plasma(97, 61), ""},
      {"0002.png", Plasma(300, 500) + " -alpha set -channel A -fx i/w +channel", ""},
      {"0003.png", Plasma(64, 80) + " -depth 16", ""},
      {"0004.bmp", Plasma(640, 480), "BMP3:"},
      {"0005.bmp", Plasma(33, 200) + " -colors 16 -type palette -depth 4", "BMP3:"},
      {"0006.png", "rose:", ""},
      {"0007.png", "-size 64x80 xc:red -fill blue -draw 'rectangle 10,10 40,60' -type palette", ""},
  };
  std::string names;
  for (const auto& picture : pictures) {
    ASSERT_TRUE(Make(picture.name, picture.arguments, picture.format)) << picture.name;
    names += " " + Quote(picture.name);
  }
  // The default dither is the search against the model of the eye, whose
  // floating point must come out the same on both systems.
  for (const char* settings :
       {"", "--dither diffusion", "--fit contain --dither ordered --background blue",
        "--fit stretch --dither none"}) {
    ExpectTheSameFaces(settings, names, 1, 7);
  }
}

// The face finder, the eyes, the turned read and the tones in floating
// point of their own: the same regions and turns found and the same faces
// on both systems.
TEST_F(Parity, FacesFoundAndTonesGiveTheSameFaceBitmaps) {
  const std::string photos = MUG_FACE_PHOTOS;
  const struct {
    const char* name;
    std::string arguments;
  } pictures[] = {
      {"0011.png", Quote(photos + "/2008_001322.jpg")},
      {"0012.png", Quote(photos + "/Tom_Cruise_avp_2014_4.jpg") + " -resize 50%"},
      {"0013.png", Quote(photos + "/bald_guys.jpg") + " -resize 1200x"},
      {"0014.png", "rose: -resize 300%"},                    // no face
      {"0015.png", Plasma(300, 400) + " -colorspace gray"},  // grey: black and white
  };
  std::string names;
  for (const auto& picture : pictures) {
    ASSERT_TRUE(Make(picture.name, picture.arguments)) << picture.name;
    names += " " + Quote(picture.name);
  }
  for (const char* settings :
       {"--crop face",
        "--crop face --dither diffusion --brightness 0.2 --contrast -0.3 --saturation 1.6 "
        "--gamma 1.5 --levels auto",
        "--saturation 0 --gamma 0.7", "--rotate -21.7 --background red"}) {
    ExpectTheSameFaces(settings, names, 11, 15);
  }
}

TEST_F(Parity, PicturesDroppedInExplorerBecomeFacesBesideTheProgram) {
  // Explorer starts a program with the full paths of the pictures dropped
  // on it, quoted where they hold spaces; Wine's drive Z: is the root.
  ASSERT_TRUE(Make("0011.png", Plasma(120, 90)));
  ASSERT_TRUE(Make("face 12.bmp", Plasma(50, 70), "BMP3:"));
  std::string linux_paths, windows_paths;
  for (const char* name : {"0011.png", "face 12.bmp"}) {
    linux_paths += " " + Quote(linux_.Picture(name).string());
    std::string windows_path = "Z:" + windows_.Picture(name).string();
    std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
    windows_paths += " " + Quote(windows_path);
  }
  const RunResult on_linux = linux_.Convert(linux_paths);
  const RunResult on_windows = windows_.Convert(windows_paths);
  ASSERT_EQ(on_linux.status, 0) << on_linux.err;
  ASSERT_EQ(on_windows.status, 0) << on_windows.err;
  for (int face : {11, 12}) {
    const std::vector<uint8_t> bitmap = ReadBytes(windows_.folder.bitmap(face));
    ASSERT_FALSE(bitmap.empty()) << "face " << face << " is not beside the program";
    EXPECT_TRUE(bitmap == ReadBytes(linux_.folder.bitmap(face))) << "face " << face << " differs";
  }
  EXPECT_TRUE(windows_.folder.DecoyUntouched());
}

// The PNG file of a picture whose header says width x height; its one
// pixel row is all there is, so it is cut short for anything larger.
std::vector<uint8_t> PngHeaderOnly(uint32_t width, uint32_t height) {
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto put32 = [](std::vector<uint8_t>* bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes->push_back(static_cast<uint8_t>(value >> shift));
  };
  const auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : body) {
      crc ^= byte;
      for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put32(&file, static_cast<uint32_t>(data.size()));
    file.insert(file.end(), body.begin(), body.end());
    put32(&file, ~crc);
  };
  std::vector<uint8_t> header;
  put32(&header, width);
  put32(&header, height);
  header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grey, no interlace
  chunk("IHDR", header);
  chunk("IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
  chunk("IEND", {});
  return file;
}

// The JPEG file with its frame header (SOF0 or SOF2) claiming width x height.
std::vector<uint8_t> JpegClaiming(std::vector<uint8_t> jpeg, int width, int height) {
  for (std::size_t at = 2; at + 9 < jpeg.size(); ++at) {
    if (jpeg[at] == 0xFF && (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2)) {
      jpeg[at + 5] = static_cast<uint8_t>(height >> 8);
      jpeg[at + 6] = static_cast<uint8_t>(height);
      jpeg[at + 7] = static_cast<uint8_t>(width >> 8);
      jpeg[at + 8] = static_cast<uint8_t>(width);
      break;
    }
  }
  return jpeg;
}

TEST_F(Parity, BadInputsGetTheSameMessageAndStatus) {
  ASSERT_TRUE(Make("good.png", Plasma(97, 61)));
  ASSERT_TRUE(Make("good.jpg", Plasma(97, 61)));
  ASSERT_TRUE(Make("good.bmp", Plasma(97, 61), "BMP3:"));
  const std::vector<uint8_t> png = ReadBytes(linux_.Picture("good.png"));
  const std::vector<uint8_t> jpeg = ReadBytes(linux_.Picture("good.jpg"));
  const std::vector<uint8_t> bmp = ReadBytes(linux_.Picture("good.bmp"));
  const auto cut = [](const std::vector<uint8_t>& bytes, std::size_t size) {
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
  };
  std::vector<uint8_t> scrambled = png;
  for (std::size_t i = 60; i < scrambled.size() - 20; i += 7) scrambled[i] ^= 0x5A;
  // A Huffman table that claims more codes than there can be. (Damage
  // inside the compressed pixels is another matter: libjpeg warns of it,
  // which the Linux build counts as a fault; WIC decodes what it can.)
  std::vector<uint8_t> scrambled_jpeg = jpeg;
  for (std::size_t at = 2; at + 21 < jpeg.size(); ++at) {
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC4) {
      for (std::size_t i = at + 5; i < at + 21; ++i) scrambled_jpeg[i] = 0xFF;
      break;
    }
  }
  Put("0001.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
  Put("0002.png", {});
  Put("0003.png", cut(png, 8));
  Put("0004.png", cut(png, 33 + 8));
  Put("0005.png", cut(png, png.size() / 2));
  Put("0006.png", scrambled);
  Put("0007.jpg", cut(jpeg, 2));
  Put("0008.jpg", cut(jpeg, 300));
  Put("0009.jpg", cut(jpeg, jpeg.size() / 2));
  Put("0010.jpg", scrambled_jpeg);
  Put("0011.bmp", cut(bmp, 20));
  Put("0012.bmp", cut(bmp, bmp.size() / 2));
  Put("0013.png", PngHeaderOnly(10001, 10000));
  Put("0014.png", PngHeaderOnly(20000, 1));
  Put("0015.jpg", JpegClaiming(jpeg, 1, 20000));
  Put("0016.png", PngHeaderOnly(16385, 2));
  Put("no number.png", png);
  Put("0784.png", png);
  Put("0000.jpg", jpeg);
  for (const char* name :
       {"0001.txt", "0002.png", "0003.png",      "0004.png", "0005.png", "0006.png",   "0007.jpg",
        "0008.jpg", "0009.jpg", "0010.jpg",      "0011.bmp", "0012.bmp", "0013.png",   "0014.png",
        "0015.jpg", "0016.png", "no number.png", "0784.png", "0000.jpg", "missing.png"}) {
    const RunResult on_linux = linux_.Convert(Quote(name));
    const RunResult on_windows = windows_.Convert(Quote(name));
    EXPECT_EQ(on_linux.status, 1) << name << "\n" << on_linux.err;
    EXPECT_EQ(on_linux.err.rfind(std::string("mugconvert: ") + name + ": ", 0), 0u) << name << "\n"
                                                                                    << on_linux.err;
    EXPECT_EQ(on_windows.status, on_linux.status) << name;
    EXPECT_EQ(on_windows.err, on_linux.err) << name;
    EXPECT_EQ(on_windows.out.substr(on_windows.out.find('\n')),
              on_linux.out.substr(on_linux.out.find('\n')))
        << name;
    EXPECT_FALSE(fs::exists(windows_.folder.bitmaps()) && !fs::is_empty(windows_.folder.bitmaps()))
        << name << ": the Windows build wrote a face";
  }
}

}  // namespace
