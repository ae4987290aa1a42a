// End-to-end tests of mugexport: the built program (and mugimport beside it
// for the round trip) run in a fresh folder, from another folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "png_reader.h"
#include "sheet_reader.h"
#include "tool_folder.h"

namespace {

namespace fs = std::filesystem;
using testtool::ReadBytes;
using testtool::RunOptions;
using testtool::RunResult;
using testtool::ToolFolder;
using testtool::WriteBytes;

// The bank is 783 slots of 1,920 bytes with nothing between or after them: 783 × 1,920 =
// 1,503,360. The face counts in the tests below rest on this product.
constexpr std::size_t kBankSize = 1503360;
// A face of 64 × 80 pixels is 5,120 pixels; 1,920 bytes are 15,360 bits, so each pixel takes three
// bits and names one of eight colours.
constexpr std::size_t kSlotSize = 1920;

// The standard fixes the output sequence of mt19937, so a seed gives the same bank on every
// platform and a failure can be repeated. A size other than the default yields a short or an
// overlong bank file.
std::vector<uint8_t> RandomBank(uint32_t seed, std::size_t size = kBankSize) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bank(size);
  for (uint8_t& byte : bank) byte = static_cast<uint8_t>(random());
  return bank;
}

// The bank as the importer and the exporter see it: what the file holds,
// then 0xFF, cut to 1,503,360 bytes.
std::vector<uint8_t> AsLoaded(std::vector<uint8_t> bank) {
  // One resize covers both directions: an empty bank becomes 1,503,360 bytes of 0xFF, and one with
  // 777 bytes too many loses just those. The parameter is a copy, so the caller's bank keeps its
  // length.
  bank.resize(kBankSize, 0xFF);
  return bank;
}

// The export's folder as a fixture: mugexport, with mugimport beside it.
class Export : public ::testing::Test {
 protected:
  Export()
      : folder_(MUG_DEFAULT_EXPORT_TOOL, "MUG_EXPORT_TOOL"),
        importer_(folder_.AddTool(MUG_DEFAULT_TOOL, "MUG_TOOL")) {}

  RunResult Run(const std::string& arguments = "") const {
    RunOptions options;
    options.arguments = arguments;
    return folder_.Run(options);
  }
  // Runs in the same folder as Run(), but with the importer's path in place of the default tool.
  // It therefore picks up the bitmaps the export has just written.
  RunResult Import() const {
    RunOptions options;
    options.tool = importer_;
    return folder_.Run(options);
  }
  fs::path sheet() const { return folder_.tool_dir() / "mugstore.png"; }

  /// The names of the entries in a folder, "" when it is missing.
  static std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    // With an error code, a missing folder gives an iterator that is already at its end instead of
    // an exception, so the result is an empty list.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified. Sorting makes the list comparable with AllBitmaps(), whose
    // zero-padded names are in ascending order already.
    std::sort(names.begin(), names.end());
    return names;
  }
  /// Every file anywhere under the test's folder that is no finished file.
  std::vector<std::string> LeftOvers() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder_.root())) {
      const std::string name = entry.path().filename().string();
      // The match is anywhere in the name, not only at its end, so a temporary name with something
      // after ".tmp" is found too.
      if (name.find(".tmp") != std::string::npos) found.push_back(entry.path().string());
    }
    return found;
  }
  /// All 783 bitmap names.
  static std::vector<std::string> AllBitmaps() {
    std::vector<std::string> names;
    for (int n = 1; n <= 783; ++n) names.push_back(BitmapName(n));
    return names;
  }
  // Faces count from 1 and are padded to four digits: 5 gives "0005.bmp", eight characters and the
  // terminator, well within the buffer.
  static std::string BitmapName(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.bmp", n);
    return name;
  }

  // Must stay declared before importer_: members are built in the order of declaration, and
  // importer_ is initialised by a call on this folder.
  ToolFolder folder_;
  fs::path importer_;
};

TEST_F(Export, RoundTripGivesBackTheIdenticalBank) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bank;
  };
  // The short bank leaves 782 slots to the 0xFF filling, the empty one all 783, and the last one
  // has 777 bytes past the end that must not come back.
  const Case cases[] = {
      {"random bank 1", RandomBank(1)},
      {"random bank 2", RandomBank(2)},
      {"bank of one face, the rest 0xFF", RandomBank(4, kSlotSize)},
      {"empty bank, all 0xFF", {}},
      {"bank with a tail", RandomBank(5, kBankSize + 777)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one folder, and an export without --force keeps existing bitmaps. Without
    // this removal the second case would find the faces of the first and fail the "Wrote 783"
    // check.
    fs::remove_all(folder_.bitmaps());
    folder_.WriteBank(c.bank);
    const RunResult exported = Run();
    ASSERT_EQ(0, exported.status) << exported.err;
    EXPECT_EQ("", exported.err);
    EXPECT_NE(std::string::npos,
              exported.out.find("Wrote 783 face bitmaps and left 0 existing ones alone"))
        << exported.out;
    EXPECT_EQ(AllBitmaps(), Entries(folder_.bitmaps()));

    // Another bank in its place: the import must bring back every byte.
    std::vector<uint8_t> other = AsLoaded(c.bank);
    // The complement differs from the expected bank in every single byte, 0x5A against 0xA5 for
    // instance, so a byte the importer fails to write cannot match by luck.
    for (uint8_t& byte : other) byte = static_cast<uint8_t>(~byte);
    folder_.WriteBank(other);
    const RunResult imported = Import();
    ASSERT_EQ(0, imported.status);
    EXPECT_EQ("\n\nmugstore.s5:\n" + std::string(783, '.'), imported.out);
    // The expected side is the padded or cut bank, not the one written at first: after the import
    // even the empty bank must be a file of full length.
    EXPECT_TRUE(AsLoaded(c.bank) == folder_.ReadBank()) << "the bank changed in the round trip";
    EXPECT_TRUE(folder_.DecoyUntouched());
  }
}

TEST_F(Export, WritesBitmapsThatImageMagickReads) {
  if (std::system("command -v identify >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "ImageMagick's identify is not installed (Debian: imagemagick); "
                    "the bitmaps were not shown to a second reader";
  }
  folder_.WriteBank(RandomBank(11));
  ASSERT_EQ(0, Run().status);
  // The first two faces, the middle one and the last.
  for (int n : {1, 2, 392, 783}) {
    const fs::path bitmap = folder_.bitmap(n);
    const fs::path report = folder_.root() / "identify.txt";
    // Standard error goes into the same report, because a warning need not change the exit status;
    // the search for "identify:" below relies on finding it there.
    const std::string command = "identify -verbose " + testtool::Quote(bitmap.string()) + " >" +
                                testtool::Quote(report.string()) + " 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << bitmap;
    const std::vector<uint8_t> bytes = ReadBytes(report);
    const std::string text(bytes.begin(), bytes.end());
    // Each pattern starts at a line break so that it matches a whole property and not part of
    // another. The optional parts accept more than one spelling, such as "BMP" or "BMP3" and "4/"
    // or "4-bit".
    for (const char* line :
         {R"(\n\s*Format: BMP3? )", R"(\n\s*Geometry: 64x80\+0\+0\n)", R"(\n\s*Depth: 4(/|-bit))",
          R"(\n\s*Colormap entries: 16\n)", R"(\n\s*Compression: None\n)"}) {
      EXPECT_TRUE(std::regex_search(text, std::regex(line))) << "face " << n << ": " << line;
    }
    EXPECT_EQ(std::string::npos, text.find("identify:")) << "a warning for face " << n << ":\n"
                                                         << text;
  }
}

TEST_F(Export, DrawsTheContactSheet) {
  const std::vector<uint8_t> bank = RandomBank(21);
  folder_.WriteBank(bank);
  const RunResult result = Run();
  ASSERT_EQ(0, result.status) << result.err;
  EXPECT_NE(std::string::npos, result.out.find(sheet().filename().string())) << result.out;
  const testpng::Image png = testpng::Decode(ReadBytes(sheet()));
  ASSERT_EQ(testsheet::kWidth, png.width);
  ASSERT_EQ(testsheet::kHeight, png.height);
  for (int n : {1, 29, 30, 404, 755, 783}) {
    const testsheet::Point face = testsheet::FaceOrigin(n);
    // Face n starts at (n - 1) × 1,920: face 30 at byte 55,680 and face 783 at 1,501,440, exactly
    // one slot before the end.
    const uint8_t* slot = bank.data() + (n - 1) * kSlotSize;
    // The four corners reveal a flipped, shifted or cropped face; the two inner points lie off
    // both axes of symmetry, so a mirrored face shows there as well.
    const std::pair<int, int> pixels[] = {{0, 0}, {63, 0}, {0, 79}, {63, 79}, {17, 41}, {40, 3}};
    for (const auto& [x, y] : pixels) {
      EXPECT_EQ(testsheet::Colour(testsheet::SlotIndex(slot, x, y)), png.At(face.x + x, face.y + y))
          << "face " << n << " pixel " << x << "," << y;
    }
    EXPECT_EQ(std::to_string(n), testsheet::ReadLabel(png, n));
    // The gap to the left: no face colour.
    for (int i = 0; i < 8; ++i) EXPECT_NE(testsheet::Colour(i), png.At(face.x - 1, face.y + 5));
  }
}

TEST_F(Export, LeavesExistingBitmapsAloneUnlessForced) {
  folder_.WriteBank(RandomBank(31));
  // A user's edited faces, one of them no bitmap at all, and a folder.
  testbmp::Bitmap edited;
  edited.pixels = testbmp::RandomArea(99);
  const std::vector<uint8_t> picture = testbmp::Write(edited);
  const std::vector<uint8_t> note = {'m', 'i', 'n', 'e'};
  folder_.WriteBitmap(5, picture);
  folder_.WriteBitmap(783, note);
  // A folder with a bitmap's name counts as existing just like a file. With faces 5 and 783 that
  // makes three kept and 783 - 3 = 780 written.
  fs::create_directories(folder_.bitmap(10));

  const RunResult kept = Run();
  ASSERT_EQ(0, kept.status) << kept.err;
  EXPECT_NE(std::string::npos, kept.out.find("Wrote 780 face bitmaps and left 3 existing ones"))
      << kept.out;
  EXPECT_EQ(picture, ReadBytes(folder_.bitmap(5)));
  EXPECT_EQ(note, ReadBytes(folder_.bitmap(783)));
  EXPECT_TRUE(fs::is_directory(folder_.bitmap(10)));
  const std::vector<uint8_t> exported4 = ReadBytes(folder_.bitmap(4));
  // 118 bytes come before the pixels, and 64 × 80 pixels at four bits take 2,560 more: 2,678 in
  // all.
  ASSERT_EQ(2678u, exported4.size());

  // A second run keeps everything, the faces it wrote itself too.
  WriteBytes(folder_.bitmap(4), note);
  // Face 4 now holds the note instead of the exported picture, so a rewrite by this run would show
  // even though the bank is unchanged.
  const RunResult again = Run();
  ASSERT_EQ(0, again.status) << again.err;
  EXPECT_NE(std::string::npos, again.out.find("Wrote 0 face bitmaps and left 783 existing ones"))
      << again.out;
  EXPECT_EQ(note, ReadBytes(folder_.bitmap(4)));

  // --force replaces the files.
  fs::remove(folder_.bitmap(10));
  // The folder in place of face 10 has just been removed, so --force meets only files here, and
  // all 783 faces can be written.
  const RunResult forced = Run("--force");
  ASSERT_EQ(0, forced.status) << forced.err;
  EXPECT_NE(std::string::npos, forced.out.find("Wrote 783 face bitmaps and left 0 existing ones"))
      << forced.out;
  // The bank has not changed since the first run, so the forced export must reproduce face 4 byte
  // for byte.
  EXPECT_EQ(exported4, ReadBytes(folder_.bitmap(4)));
  for (int n : {5, 10, 783}) EXPECT_EQ(2678u, ReadBytes(folder_.bitmap(n)).size()) << n;
  EXPECT_TRUE(LeftOvers().empty());
}

TEST_F(Export, TakesRelativePathsFromTheStartFolder) {
  // elsewhere/ holds the decoy bank: one face of 0x5A bytes, the rest 0xFF.
  folder_.WriteBank(RandomBank(41));
  // Covers both spellings of an option's value, after a space and after "=". All three paths are
  // relative and must lead to the start folder, not to the folder of the tool.
  const RunResult result = Run("--bank mugstore.s5 --out faces --sheet=sheets/all.png");
  ASSERT_EQ(0, result.status) << result.err;
  const fs::path elsewhere = folder_.elsewhere();
  EXPECT_EQ(AllBitmaps(), Entries(elsewhere / "faces"));
  const std::vector<uint8_t> face1 = ReadBytes(elsewhere / "faces" / "0001.bmp");
  ASSERT_EQ(2678u, face1.size());
  // Only the decoy bank has a first face of 0x5A throughout; the bank beside the tool is random.
  // Skipping the 118 bytes ahead of the pixels leaves the area that is turned back into a slot.
  EXPECT_EQ(std::vector<uint8_t>(kSlotSize, 0x5A),
            testbmp::ExpectedSlot(std::vector<uint8_t>(face1.begin() + 118, face1.end())));
  EXPECT_EQ(testsheet::kWidth, testpng::Decode(ReadBytes(elsewhere / "sheets" / "all.png")).width);
  // With both outputs named, nothing may appear at the default places beside the tool.
  EXPECT_FALSE(fs::exists(folder_.bitmaps()));
  EXPECT_FALSE(fs::exists(sheet()));
}

// The messages in the user's language (its locale's messages, which under
// Wine are the interface language), or in the one --lang names; English
// for any other. A name with Japanese letters stays as it is in either.
TEST_F(Export, SpeaksTheUsersLanguageOrTheOneAsked) {
  folder_.WriteBank(RandomBank(61));
  // The exporting cases each name a new output folder, since they share one test folder: a folder
  // used twice would turn "783 written, 0 kept" into the reverse.
  const struct {
    const char* locale;
    const char* arguments;
    int status;
    std::vector<std::string> lines;  // each found in standard output, or error for status 2
  } cases[] = {
      {"ja_JP.UTF-8",
       "--out 顔の書き出し",
       0,
       {"顔ビットマップを \"顔の書き出し\" に書き出し中\n", "  300 / 783 顔\n",
        "顔ビットマップを 783 個書き出し、既存の 0 個をそのまま残しました。一覧画像 \""}},
      {"ja_JP.UTF-8",
       "--out 英語の顔 --lang en",
       0,
       {"Writing face bitmaps into \"英語の顔\"\n",
        "Wrote 783 face bitmaps and left 0 existing ones alone; contact sheet \""}},
      {"en_US.UTF-8", "--out faces --lang ja", 0, {"\"faces\" に書き出し中\n"}},
      {"de_DE.UTF-8", "--out others", 0, {"Writing face bitmaps into \"others\"\n"}},
      {"ja_JP.UTF-8",
       "--help",
       0,
       {"使い方: mugexport ", "オプション:", "すでにあるビットマップを置き換える"}},
      {"en_US.UTF-8",
       "--lang fr --out faces",
       2,
       {"mugexport: --lang: \"fr\" is none of en, ja\nTry \"mugexport --help\".\n"}},
      {"ja_JP.UTF-8", "--bank none.s5", 1, {"mugexport: バンク \"none.s5\" がありません\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.arguments);
    // Only cases without --lang depend on the locale, so only they are skipped where the messages
    // cannot follow it. Those with --lang run everywhere.
    const bool by_locale = std::string(c.arguments).find("--lang") == std::string::npos;
    if (by_locale && !folder_.MessagesFollow(c.locale)) continue;
    RunOptions options;
    options.arguments = c.arguments;
    options.messages_locale = c.locale;
    const RunResult result = folder_.Run(options);
    EXPECT_EQ(c.status, result.status) << result.err;
    // Statuses 1 and 2 are both looked up in standard error, and only success in standard output.
    const std::string& text = c.status == 0 ? result.out : result.err;
    for (const std::string& line : c.lines) {
      EXPECT_NE(std::string::npos, text.find(line)) << line << " in\n" << text;
    }
  }
}

TEST_F(Export, ExplainsItselfOnHelpAndVersion) {
  folder_.WriteBank(RandomBank(51));
  const RunResult result = Run("--help");
  EXPECT_EQ(0, result.status);
  // Position 0 means the usage line opens the output, with nothing printed ahead of it.
  EXPECT_EQ(0u, result.out.find("Usage: mugexport [--bank FILE] [--out DIR] [--sheet FILE]"))
      << result.out;
  EXPECT_EQ("", result.err);
  const RunResult version = Run("--version");
  EXPECT_EQ(0, version.status);
  EXPECT_TRUE(std::regex_match(version.out, std::regex(R"(mugexport \d+\.\d+\.\d+\n)")))
      << version.out;
  EXPECT_EQ("", version.err);
  // A usable bank is in place, so an export would have succeeded; both options must end the
  // program before it writes anything.
  EXPECT_FALSE(fs::exists(folder_.bitmaps()));
  EXPECT_FALSE(fs::exists(sheet()));
}

TEST_F(Export, EveryErrorSaysWhatAndLeavesNoPartialFile) {
  struct Case {
    const char* what;
    // Prepares the fresh folder of its case before the tool runs. It takes the folder as a
    // parameter because that folder does not exist yet when the table is built.
    std::function<void(const ToolFolder&)> lay_out;
    std::string arguments;
    // 0 sets no limit. At 1 KB even a bitmap of 2,678 bytes is too large; at 1,024 KB all the
    // bitmaps fit and the sheet is the first file to fail.
    long file_size_limit_kb;
    // 1 when the export itself fails, 2 when the command line is wrong.
    int status;
    std::string message;       // a regular expression on standard error
    // Counts the default folder only, user's files included. A failure at the sheet still leaves
    // 783, because the bitmaps are written first.
    std::size_t bitmaps;       // how many files mug_3bit holds afterwards
    bool sheet;                // whether the sheet is there afterwards
    bool keeps_face3 = false;  // whether 0003.bmp is still the user's
  };
  const std::vector<uint8_t> bank = RandomBank(61);
  auto with_bank = [&](const ToolFolder& f) { f.WriteBank(bank); };
  const Case cases[] = {
      {"no bank", [](const ToolFolder&) {}, "", 0, 1,
       R"(^mugexport: the bank ".*mugstore\.s5" does not exist\r?\n$)", 0, false},
      {"a folder named like the bank", [](const ToolFolder& f) { fs::create_directory(f.bank()); },
       "", 0, 1, R"(^mugexport: the bank ".*mugstore\.s5" cannot be read\r?\n$)", 0, false},
      {"the refused length", [](const ToolFolder& f) { f.WriteBank(RandomBank(62, 339854)); }, "",
       0, 1, R"(^mugexport: the bank ".*mugstore\.s5" is 339,854 bytes long, .*refused)", 0, false},
      {"a missing bank named on the command line", with_bank, "--bank nothere.s5", 0, 1,
       R"(^mugexport: the bank "nothere\.s5" does not exist)", 0, false},
      {"an output folder under a file",
       [&](const ToolFolder& f) {
         f.WriteBank(bank);
         WriteBytes(f.elsewhere() / "plain", {1});
       },
       "--out plain/faces", 0, 1, R"(^mugexport: cannot create the folder "plain/faces"\r?\n$)", 0,
       false},
      {"a file named like the output folder",
       [&](const ToolFolder& f) {
         f.WriteBank(bank);
         WriteBytes(f.bitmaps(), {1});
       },
       "", 0, 1, R"(^mugexport: cannot create the folder ".*mug_3bit"\r?\n$)", 0, false},
      {"a full disk at the first bitmap", with_bank, "", 1, 1,
       R"(^mugexport: cannot write ".*mug_3bit.0001\.bmp"\r?\n$)", 0, false},
      {"a full disk at the sheet", with_bank, "", 1024, 1,
       R"(^mugexport: cannot write the contact sheet ".*mugstore\.png"\r?\n$)", 783, false},
      {"a folder named like the sheet",
       [&](const ToolFolder& f) {
         f.WriteBank(bank);
         // The entry inside keeps the folder from being empty, so a plain remove could not clear
         // it out of the way.
         fs::create_directories(f.tool_dir() / "mugstore.png" / "x");
       },
       "", 0, 1, R"(^mugexport: cannot write the contact sheet ".*mugstore\.png"\r?\n$)", 783,
       false},
      {"a sheet folder under a file",
       [&](const ToolFolder& f) {
         f.WriteBank(bank);
         WriteBytes(f.elsewhere() / "plain", {1});
       },
       "--sheet plain/s.png", 0, 1,
       R"(^mugexport: cannot write the contact sheet "plain/s\.png"\r?\n$)", 783, false},
      {"a read-only bitmap to be forced",
       [&](const ToolFolder& f) {
         f.WriteBank(bank);
         f.WriteBitmap(3, {'m', 'i', 'n', 'e'});
         // Faces 1 and 2 are replaced or written before the export stops at the read-only face 3,
         // which gives the expected count of three files with the user's own among them.
         fs::permissions(f.bitmap(3), fs::perms::owner_read | fs::perms::group_read);
       },
       "--force", 0, 1, R"(^mugexport: cannot write ".*mug_3bit.0003\.bmp"\r?\n$)", 3, false, true},
      {"an unknown option", with_bank, "--fast", 0, 2,
       R"(^mugexport: The following argument was not expected: --fast\r?\nTry "mugexport --help"\.\r?\n$)",
       0, false},
      {"a path missing", with_bank, "--bank", 0, 2,
       R"(^mugexport: --bank: 1 required FILE missing\r?\n)", 0, false},
      {"an empty path", with_bank, "--out ''", 0, 2,
       R"(^mugexport: --out: needs a path that is not empty\r?\n)", 0, false},
      {"an argument of no option", with_bank, "mugstore.s5", 0, 2,
       R"(^mugexport: The following argument was not expected: mugstore\.s5\r?\n)", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case gets its own folder, so files and permissions from one cannot affect the next.
    // The fixture's folder_ plays no part in this test.
    ToolFolder folder(MUG_DEFAULT_EXPORT_TOOL, "MUG_EXPORT_TOOL");
    if (c.file_size_limit_kb > 0 && folder.under_emulator()) {
      std::printf("not under the emulator: %s (a file-size limit)\n", c.what);
      continue;
    }
    c.lay_out(folder);
    // The bank file's bytes; none when it is no file.
    auto bank_bytes = [&] {
      // Two cases have no bank file, one with nothing there and one with a folder. Both give empty
      // bytes before and after, so the comparison below holds for them too.
      return fs::is_regular_file(folder.bank()) ? folder.ReadBank() : std::vector<uint8_t>();
    };
    const std::vector<uint8_t> bank_before = bank_bytes();
    RunOptions options;
    options.arguments = c.arguments;
    options.file_size_limit_kb = c.file_size_limit_kb;
    const RunResult result = folder.Run(options);
    EXPECT_EQ(c.status, result.status);
    EXPECT_TRUE(std::regex_search(result.err, std::regex(c.message))) << result.err;
    EXPECT_EQ(bank_before, bank_bytes());
    EXPECT_TRUE(folder.DecoyUntouched());
    std::size_t bitmaps = 0;
    // The output folder may be missing, or be a plain file in one case; iterating over either
    // would throw.
    if (fs::is_directory(folder.bitmaps())) {
      for (const auto& entry : fs::directory_iterator(folder.bitmaps())) {
        ++bitmaps;
        // The user's file is counted first and then exempted from the size check, as its four
        // bytes are no exported bitmap.
        if (c.keeps_face3 && entry.path().filename() == "0003.bmp") continue;
        // A full length for each remaining file shows that the failure cut none of them short.
        EXPECT_EQ(2678u, fs::file_size(entry.path())) << entry.path();
      }
    }
    EXPECT_EQ(c.bitmaps, bitmaps);
    if (c.keeps_face3) {
      EXPECT_EQ(std::vector<uint8_t>({'m', 'i', 'n', 'e'}), ReadBytes(folder.bitmap(3)));
    }
    EXPECT_EQ(c.sheet, fs::is_regular_file(folder.tool_dir() / "mugstore.png"));
    for (const auto& entry : fs::recursive_directory_iterator(folder.root())) {
      EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".tmp"))
          << "left behind: " << entry.path();
    }
    // A failed run must not create these folders. Where the layout made "plain" a file, it must
    // still not be a folder.
    for (const fs::path& made : {folder.elsewhere() / "faces", folder.elsewhere() / "plain"}) {
      EXPECT_FALSE(fs::is_directory(made)) << made;
    }
  }
}

}  // namespace
