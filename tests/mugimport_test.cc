// End-to-end tests of mugimport: the built program runs in a fresh folder,
// started from another one, and its console bytes, exit status and the
// bank's bytes afterwards are its whole contract.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bank_lengths.h"
#include "bmp_writer.h"
#include "import_expect.h"
#include "tool_folder.h"

namespace {

namespace fs = std::filesystem;

using testimport::kBank;
using testimport::kHeader;
using testimport::kSlot;
using testimport::RandomBytes;
using testimport::Report;
using testimport::Slot;

using testbmp::SoundBitmap;

// Runs the built program against a folder laid out on disk and compares its console text and the
// bank's bytes with values worked out here. gtest makes a new fixture, and so a new folder, for
// each test; rounds of a loop inside one test share that folder, so the loops write the bank again
// before each run. A case usually goes from FullBank through WriteBitmap and RunTool to
// ExpectBank, which needs the bank as it was before the run. Cases that need RunOptions call
// folder_.Run themselves and check the status there.
class Import : public ::testing::Test {
 protected:
  testtool::RunResult RunTool(const std::string& input = "") {
    // Status 0 and an empty standard error hold for refused bitmaps and banks too: the tool
    // reports these on standard output. The decoy shows that it works in its own folder and not in
    // the working directory.
    testtool::RunResult result = folder_.Run(input);
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.err);
    EXPECT_TRUE(folder_.DecoyUntouched());
    return result;
  }

  /// Lays out a random full bank and returns it.
  std::vector<uint8_t> FullBank(uint32_t seed = 1) {
    std::vector<uint8_t> bank = RandomBytes(kBank, seed);
    folder_.WriteBank(bank);
    return bank;
  }

  /// Expects the bank to be `before` except for the given faces' slots,
  /// which must hold `slots` in the same order.
  void ExpectBank(const std::vector<uint8_t>& before, const std::vector<int>& faces,
                  const std::vector<std::vector<uint8_t>>& slots) {
    const std::vector<uint8_t> after = folder_.ReadBank();
    // An ASSERT leaves just this helper, not the calling test. The length comes first because Slot
    // reads by position and a short bank would put it past the end.
    ASSERT_EQ(kBank, after.size());
    for (int n = 1; n <= 783; ++n) {
      // faces and slots run in parallel: with faces {1, 783}, n = 783 is found at index 1 and must
      // equal slots[1]. A face not listed must keep its bytes from before, so a stray write to
      // another slot is caught.
      const auto it = std::find(faces.begin(), faces.end(), n);
      const std::vector<uint8_t> expected =
          it == faces.end() ? Slot(before, n) : slots[it - faces.begin()];
      // Compared inside ASSERT_TRUE, so that a failure names the face instead of printing two
      // slots of bytes; the check stops at the first face that differs.
      ASSERT_TRUE(expected == Slot(after, n)) << "face " << n << " differs";
    }
  }

  // The build's own program; the environment variable MUG_TOOL, when set, takes its place.
  testtool::ToolFolder folder_{MUG_DEFAULT_TOOL};
};

TEST_F(Import, NoBankIsReportedAndNothingIsCreated) {
  folder_.WriteBitmap(1, SoundBitmap(1));
  // No dot appears although bitmap 1 exists: without a bank the faces are not gone through.
  EXPECT_EQ(kHeader + "\nNoExist:mugstore.s5\n", RunTool().out);
  EXPECT_FALSE(fs::exists(folder_.bank()));
}

TEST_F(Import, FolderNamedLikeTheBankShowsOnlyTheHeader) {
  fs::create_directory(folder_.bank());
  folder_.WriteBitmap(1, SoundBitmap(1));
  // Neither the NoExist text nor a dot: a folder in the bank's place ends the run differently from
  // a missing bank.
  EXPECT_EQ(kHeader, RunTool().out);
  EXPECT_TRUE(fs::is_directory(folder_.bank()));
}

TEST_F(Import, BankLengths) {
  for (const std::size_t length : testbank::kBankLengths) {
    const bool refused = length == testbank::kRefusedLength;
    const std::vector<uint8_t> bank = RandomBytes(length, static_cast<uint32_t>(length));
    folder_.WriteBank(bank);
    EXPECT_EQ(refused ? kHeader + ":ErrUnUsedMugFlipSize\n" : kHeader, RunTool("x").out) << length;
    std::vector<uint8_t> expected = bank;
    if (!refused) {
      // Loaded and saved: what the file lacked is 0xFF, a longer tail is gone.
      expected.resize(kBank, 0xFF);
    }
    // At the refused length expected is still the bytes written above, so this also proves that a
    // refused bank is not saved.
    EXPECT_EQ(expected, folder_.ReadBank()) << length;
  }
}

TEST_F(Import, RoundTripWithoutBitmapsChangesNothing) {
  const std::vector<uint8_t> bank = FullBank();
  // No bitmap is written, so the mug_3bit folder does not exist at all here; the run prints no
  // complaint about it.
  EXPECT_EQ(kHeader, RunTool().out);
  EXPECT_EQ(bank, folder_.ReadBank());
}

TEST_F(Import, SaveKeepsTheBanksPermissionBits) {
  if (folder_.under_emulator()) {
    GTEST_SKIP() << "the Windows program keeps the bank's attributes; POSIX permission bits are "
                    "Wine's, which gives the new file the default bits";
  }
  const std::vector<uint8_t> bank = FullBank();
  // Mode 0640 differs from the 0644 that a new file gets under the common umask 022, so a save
  // that makes a new file without copying the mode would show.
  fs::permissions(folder_.bank(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(kHeader, RunTool().out);
  EXPECT_EQ(bank, folder_.ReadBank());
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
            fs::status(folder_.bank()).permissions());
}

TEST_F(Import, FirstAndLastFacesReplaceOnlyTheirSlots) {
  const std::vector<uint8_t> bank = FullBank();
  folder_.WriteBitmap(1, SoundBitmap(11));
  folder_.WriteBitmap(783, SoundBitmap(12));
  EXPECT_EQ(kHeader + "..", RunTool().out);
  // SoundBitmap and RandomArea are given the same seed, which ties the file written to the slot
  // expected; a different seed per face would reveal swapped slots.
  ExpectBank(bank, {1, 783},
             {testbmp::ExpectedSlot(testbmp::RandomArea(11)),
              testbmp::ExpectedSlot(testbmp::RandomArea(12))});
}

TEST_F(Import, ArgumentsAreIgnored) {
  const std::vector<uint8_t> bank = FullBank();
  folder_.WriteBitmap(5, SoundBitmap(5));
  testtool::RunOptions options;
  // The string goes into the shell command unquoted, so the program gets three arguments, among
  // them the bank's own name.
  options.arguments = "--help mugstore.s5 ../other";
  const testtool::RunResult result = folder_.Run(options);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(kHeader + ".", result.out);
  ExpectBank(bank, {5}, {testbmp::ExpectedSlot(testbmp::RandomArea(5))});
}

TEST_F(Import, WrongWidthOrHeightIsRefused) {
  struct Case {
    int32_t width, height;
  };
  // The height is compared with its sign: -80, a top-down picture of the right size, is refused
  // like the swapped 80 x 64.
  const Case cases[] = {{64, -80}, {80, 64}, {64, 81}, {128, 80}, {32, 80}, {0, 0}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> bank = FullBank();
    testbmp::Bitmap b;
    b.width = c.width;
    b.height = c.height;
    folder_.WriteBitmap(4, testbmp::Write(b));
    folder_.WriteBitmap(9, SoundBitmap(9));
    // One dot for face 4, its report, then the dot of face 9: a refusal does not end the run, and
    // the later face is still imported.
    EXPECT_EQ(kHeader + "." + Report(4, "ErrWrongWidthHeightPixel") + ".", RunTool("\n").out)
        << c.width << " x " << c.height;
    ExpectBank(bank, {9}, {testbmp::ExpectedSlot(testbmp::RandomArea(9))});
  }
}

TEST_F(Import, ColourIndexAboveSevenLeavesTheSlotAsItWas) {
  struct Case {
    std::size_t byte;  // in the pixel area
    uint8_t value;
  };
  // A row is 64 pixels at 4 bits, 32 bytes, and the bottom row is stored first, so the top row
  // starts at 79 * 32 = 2528. In the last case good groups precede the bad one, and the slot must
  // still not be partly overwritten.
  const Case cases[] = {
      {1000, 0x87},          // high nibble
      {1000, 0x78},          // low nibble
      {2528, 0xF0},          // the first byte converted: the top row's start
      {2531, 0x09},          // the last of the first four bytes converted
      {0, 0x08},             // the last group converted
      {79 * 32 + 31, 0xF7},  // the end of the top row, after 7 groups
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bank = FullBank();
    testbmp::Bitmap b;
    b.pixels = testbmp::RandomArea(3);
    b.pixels[c.byte] = c.value;
    folder_.WriteBitmap(3, testbmp::Write(b));
    folder_.WriteBitmap(4, SoundBitmap(4));
    EXPECT_EQ(kHeader + "." + Report(3, "ErrUsedColorPaletteOutOfRange!!") + ".", RunTool().out)
        << "byte " << c.byte;
    ExpectBank(bank, {4}, {testbmp::ExpectedSlot(testbmp::RandomArea(4))});
  }
}

TEST_F(Import, ColourTableAndDepthPlayNoPart) {
  const std::vector<uint8_t> bank = FullBank();
  // Same pixels, other colour tables.
  testbmp::Bitmap b;
  b.pixels = testbmp::RandomArea(6);
  b.palette_seed = 1;
  folder_.WriteBitmap(6, testbmp::Write(b));
  b.palette_seed = 2;
  folder_.WriteBitmap(7, testbmp::Write(b));
  // A 24-bit picture: the 2,560 bytes from offset 54 are taken as indices.
  testbmp::Bitmap deep;
  deep.bits = 24;
  deep.off_bits = 54;
  deep.pixels = RandomBytes(64 * 80 * 3, 8);
  // Clears the top bit of both nibbles, so each is an index from 0 to 7: 0xFF becomes 0x77.
  for (uint8_t& p : deep.pixels) p &= 0x77;
  folder_.WriteBitmap(8, testbmp::Write(deep));
  // Copied before byte 2000 is spoiled for face 10; 64 x 80 pixels at two a byte make 2,560 bytes.
  const std::vector<uint8_t> pixels_at_54(deep.pixels.begin(), deep.pixels.begin() + 2560);
  // A 24-bit picture with a byte above 0x77 in its first 2,560 is refused.
  deep.pixels[2000] = 0xC0;
  folder_.WriteBitmap(10, testbmp::Write(deep));

  // Four dots for faces 6, 7, 8 and 10; the report comes last because no face follows. Face 10 is
  // left out of the list below, so its slot must be unchanged.
  EXPECT_EQ(kHeader + "...." + Report(10, "ErrUsedColorPaletteOutOfRange!!"), RunTool().out);
  ExpectBank(bank, {6, 7, 8},
             {testbmp::ExpectedSlot(b.pixels), testbmp::ExpectedSlot(b.pixels),
              testbmp::ExpectedSlot(pixels_at_54)});
}

TEST_F(Import, PixelArrayEndingAtTheLastByteRead) {
  const std::vector<uint8_t> bank = FullBank();
  testbmp::Bitmap b;
  // The highest offset accepted: 441 is refused in
  // BrokenBitmapsAreRefusedWithoutUsingAnEarlierBitmap, even in a file long enough to hold the
  // pixels.
  b.off_bits = 440;
  b.pixels = testbmp::RandomArea(2);
  // 440 + 2,560: the file is 3,000 bytes, or longer.
  for (std::size_t size : {std::size_t{3000}, std::size_t{5000}}) {
    b.file_size = size;
    folder_.WriteBitmap(2, testbmp::Write(b));
    EXPECT_EQ(kHeader + ".", RunTool().out) << size;
    ExpectBank(bank, {2}, {testbmp::ExpectedSlot(b.pixels)});
  }
}

TEST_F(Import, FolderNamedLikeABitmapGetsItsDotOnly) {
  const std::vector<uint8_t> bank = FullBank();
  // The folder gives a dot but no report, and slot 5 keeps its bytes.
  fs::create_directories(folder_.bitmap(5));
  folder_.WriteBitmap(6, SoundBitmap(6));
  EXPECT_EQ(kHeader + "..", RunTool().out);
  ExpectBank(bank, {6}, {testbmp::ExpectedSlot(testbmp::RandomArea(6))});
}

TEST_F(Import, BrokenBitmapsAreRefusedWithoutUsingAnEarlierBitmap) {
  // Face 1 is a sound bitmap read just before, so that its bytes stand in
  // the head buffer behind a shorter file.
  testbmp::Bitmap wrong_width;
  wrong_width.width = 32;
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* message;
  };
  const std::vector<uint8_t> sound = SoundBitmap(1);
  const auto prefix = [](std::vector<uint8_t> file, std::size_t n) {
    file.resize(n);
    return file;
  };
  const auto with_off_bits = [](uint32_t off_bits, std::size_t size) {
    testbmp::Bitmap b;
    b.off_bits = 118;
    b.file_size = size;
    std::vector<uint8_t> file = testbmp::Write(b);
    // Bytes 10 to 13 hold the offset of the pixels. They are patched after writing, so that the
    // file keeps its small size whatever offset it claims.
    testpic::Put32(file, 10, off_bits);
    return file;
  };
  // Width and height lie in bytes 18 to 25, so 26 bytes are the least that hold both. The short
  // 32-pixel-wide file shows that the size is judged before the length. In 32 bits 0xFFFFF600 +
  // 2,560 wraps to 0 and 0xFFFFFFFF + 2,560 to 2,559, so a wrapped sum would look like an offset
  // within bounds.
  const Case cases[] = {
      {"empty", {}, "ErrBrokenBitmapFile"},
      {"25 bytes", prefix(sound, 25), "ErrBrokenBitmapFile"},
      {"26 bytes, size right", prefix(sound, 26), "ErrBrokenBitmapFile"},
      {"one byte short", prefix(sound, sound.size() - 1), "ErrBrokenBitmapFile"},
      {"short and wrong size", prefix(testbmp::Write(wrong_width), 100),
       "ErrWrongWidthHeightPixel"},
      {"offset 441", with_off_bits(441, 3100), "ErrBrokenBitmapFile"},
      {"offset near 2^32", with_off_bits(0xFFFFFFFFu, 3000), "ErrBrokenBitmapFile"},
      {"offset 2^32 - 2560", with_off_bits(0xFFFFF600u, 3000), "ErrBrokenBitmapFile"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bank = FullBank();
    folder_.WriteBitmap(1, sound);
    folder_.WriteBitmap(2, c.file);
    folder_.WriteBitmap(3, SoundBitmap(3));
    EXPECT_EQ(kHeader + ".." + Report(2, c.message) + ".", RunTool().out) << c.what;
    ExpectBank(bank, {1, 3},
               {testbmp::ExpectedSlot(testbmp::RandomArea(1)),
                testbmp::ExpectedSlot(testbmp::RandomArea(3))});
  }
}

TEST_F(Import, ThreeFacesWithTheSecondTooNarrow) {
  testbmp::Bitmap narrow;
  narrow.width = 32;
  // Empty input, a key without a line end and more than one key must all give the same output.
  for (const std::string input : {"", "x", "abc\n"}) {
    const std::vector<uint8_t> bank = FullBank();
    folder_.WriteBitmap(1, SoundBitmap(1));
    folder_.WriteBitmap(2, testbmp::Write(narrow));
    folder_.WriteBitmap(3, SoundBitmap(3));
    // Spelled out rather than built with Report, which pins the report's exact form: a line end
    // before and after, and backslashes in the path on Linux too.
    EXPECT_EQ(kHeader + "..\n.\\mug_3bit\\0002.bmp:ErrWrongWidthHeightPixel\n.", RunTool(input).out)
        << "input '" << input << "'";
    ExpectBank(bank, {1, 3},
               {testbmp::ExpectedSlot(testbmp::RandomArea(1)),
                testbmp::ExpectedSlot(testbmp::RandomArea(3))});
  }
}

// mugimport's console texts are its own, byte for byte, in any language
// of the user's: a Japanese one gives what English gives.
TEST_F(Import, TheTraceIsTheSameInAJapaneseLocale) {
  testbmp::Bitmap narrow;
  narrow.width = 32;
  for (const char* locale : {"en_US.UTF-8", "ja_JP.UTF-8"}) {
    SCOPED_TRACE(locale);
    // Under an emulator a locale that is not installed could not change the language, so its round
    // is left out.
    if (!folder_.MessagesFollow(locale)) continue;
    const std::vector<uint8_t> bank = FullBank();
    folder_.WriteBitmap(1, SoundBitmap(1));
    folder_.WriteBitmap(2, testbmp::Write(narrow));
    testtool::RunOptions options;
    options.messages_locale = locale;
    const testtool::RunResult result = folder_.Run(options);
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(kHeader + "..\n.\\mug_3bit\\0002.bmp:ErrWrongWidthHeightPixel\n", result.out);
    ExpectBank(bank, {1}, {testbmp::ExpectedSlot(testbmp::RandomArea(1))});
  }
}

TEST_F(Import, ReadOnlyBankKeepsItsContent) {
  const std::vector<uint8_t> bank = FullBank();
  folder_.WriteBitmap(1, SoundBitmap(1));
  fs::permissions(folder_.bank(), fs::perms::owner_read | fs::perms::group_read);
  // No ErrWriteFailed here, unlike a save that fails midway: the console looks like success, and
  // just the bank's bytes tell that nothing was saved.
  EXPECT_EQ(kHeader + ".", RunTool().out);
  EXPECT_EQ(bank, folder_.ReadBank());
}

TEST_F(Import, BankReachedThroughALinkIsReplacedWhereItLies) {
  const fs::path store = folder_.tool_dir() / "store";
  fs::create_directory(store);
  const std::vector<uint8_t> bank = RandomBytes(kBank, 5);
  testtool::WriteBytes(store / "mugstore.s5", bank);
  // A relative target is resolved from the link's own folder, so it leads to tool_dir()/store
  // wherever the program is started.
  fs::create_symlink(fs::path("store") / "mugstore.s5", folder_.bank());
  folder_.WriteBitmap(1, SoundBitmap(1));
  EXPECT_EQ(kHeader + ".", RunTool().out);
  // Renaming a new file onto the link's path would replace the link itself and leave the bank in
  // store as it was.
  EXPECT_TRUE(fs::is_symlink(folder_.bank()));
  ExpectBank(bank, {1}, {testbmp::ExpectedSlot(testbmp::RandomArea(1))});
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(store))
    entries.push_back(entry.path().filename());
  EXPECT_EQ(std::vector<fs::path>{"mugstore.s5"}, entries);
}

TEST_F(Import, FailedSaveKeepsTheBankAndLeavesNoTemporaryFile) {
  const std::vector<uint8_t> bank = FullBank();
  folder_.WriteBitmap(1, SoundBitmap(1));
  testtool::RunOptions options;
  // 1000 KB is 1,024,000 bytes, less than the 783 slots of 1,920 bytes (1,503,360), so the save
  // breaks off partway. SIGXFSZ is ignored, so the write returns an error instead of killing the
  // program.
  options.file_size_limit_kb = 1000;
  const testtool::RunResult result = folder_.Run(options);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ("", result.err);
  EXPECT_EQ(kHeader + ".\nmugstore.s5:ErrWriteFailed\n", result.out);
  EXPECT_EQ(bank, folder_.ReadBank());
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder_.tool_dir())) {
    entries.push_back(entry.path().filename().string());
  }
  // A directory is listed in no set order. The expected list is in byte order, '_' before 'i'
  // before 's', which holds for a program named mugimport.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(
      (std::vector<std::string>{"mug_3bit", folder_.tool().filename().string(), "mugstore.s5"}),
      entries);
}

TEST_F(Import, FullFolderReplacesEverySlot) {
  const std::vector<uint8_t> bank = FullBank();
  std::vector<int> faces;
  std::vector<std::vector<uint8_t>> slots;
  for (int n = 1; n <= 783; ++n) {
    // The face number is the seed, so a bitmap imported into another face's slot is noticed.
    folder_.WriteBitmap(n, SoundBitmap(static_cast<uint32_t>(n)));
    faces.push_back(n);
    slots.push_back(testbmp::ExpectedSlot(testbmp::RandomArea(static_cast<uint32_t>(n))));
  }
  EXPECT_EQ(kHeader + std::string(783, '.'), RunTool().out);
  ExpectBank(bank, faces, slots);
}

}  // namespace
