// Faults made around the built program while it runs: the bank changed
// while the tool waits at a pause, bitmaps that exist but cannot be opened,
// and standard input closed or at its end at every pause. In every case the
// console says exactly what it should, the tool ends with status 0, and no
// bank content is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "import_expect.h"
#include "tool_folder.h"

namespace {

namespace fs = std::filesystem;
using testtool::RunOptions;
using testtool::RunResult;

using testimport::kBank;
using testimport::kHeader;
using testimport::kSlot;
using testimport::RandomBytes;
using testimport::Report;

using testbmp::SoundBitmap;

std::vector<uint8_t> NarrowBitmap() {
  testbmp::Bitmap b;
  b.width = 32;
  return testbmp::Write(b);
}

std::vector<uint8_t> BadColourBitmap() {
  testbmp::Bitmap b;
  b.pixels = testbmp::RandomArea(21);
  b.pixels[1500] = 0x38;
  return testbmp::Write(b);
}

std::vector<uint8_t> BrokenBitmap() {
  std::vector<uint8_t> file = SoundBitmap(22);
  file.resize(25);
  return file;
}

/// `bank` with face n's slot replaced by what the sound bitmap of `seed`
/// becomes.
std::vector<uint8_t> WithFace(std::vector<uint8_t> bank, int n, uint32_t seed) {
  const std::vector<uint8_t> slot = testbmp::ExpectedSlot(testbmp::RandomArea(seed));
  std::copy(slot.begin(), slot.end(), bank.begin() + (n - 1) * kSlot);
  return bank;
}

class Fault : public ::testing::Test {
 public:
  // Public, for the tables' functions that lay out and check each case.
  std::vector<uint8_t> FullBank(uint32_t seed = 1) {
    std::vector<uint8_t> bank = RandomBytes(kBank, seed);
    folder_.WriteBank(bank);
    return bank;
  }

  /// The names in the tool's folder, sorted: the tool, the bank and the
  /// bitmaps' folder, unless a test made others. No temporary file stays.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.tool_dir())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> UsualEntries(bool with_bank = true) const {
    std::vector<std::string> names = {"mug_3bit", folder_.tool().filename().string()};
    if (with_bank) names.push_back("mugstore.s5");
    std::sort(names.begin(), names.end());
    return names;
  }

  void ExpectEnded(const RunResult& result) const {
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.err);
    EXPECT_TRUE(folder_.DecoyUntouched());
  }

  testtool::ToolFolder folder_{MUG_DEFAULT_TOOL};
};

TEST_F(Fault, BankChangedWhileTheToolWaits) {
  // Face 1 is too narrow, so the tool pauses after loading the bank; the
  // bank is changed then, and face 2 is imported after the answer.
  struct Case {
    const char* what;
    std::function<void(const Fault&)> change;
    std::string after_pause;  // what the tool prints once answered
    std::function<void(const Fault&, const std::vector<uint8_t>& bank)> check;
  };
  const std::vector<uint8_t> inside = RandomBytes(1000, 9);
  const Case cases[] = {
      {"removed", [](const Fault& t) { fs::remove(t.folder_.bank()); }, ".\nmugstore.s5:NoExist\n",
       [](const Fault& t, const std::vector<uint8_t>&) {
         EXPECT_FALSE(fs::exists(t.folder_.bank())) << "the save made a new bank";
         EXPECT_EQ(t.UsualEntries(false), t.Entries());
       }},
      {"replaced by a folder",
       [&inside](const Fault& t) {
         fs::remove(t.folder_.bank());
         fs::create_directory(t.folder_.bank());
         testtool::WriteBytes(t.folder_.bank() / "inside", inside);
       },
       ".",
       [&inside](const Fault& t, const std::vector<uint8_t>&) {
         EXPECT_EQ(inside, testtool::ReadBytes(t.folder_.bank() / "inside"));
         EXPECT_EQ(t.UsualEntries(), t.Entries());
       }},
      {"made read-only",
       [](const Fault& t) {
         fs::permissions(t.folder_.bank(),
                         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
       },
       ".",
       [](const Fault& t, const std::vector<uint8_t>& bank) {
         EXPECT_EQ(bank, t.folder_.ReadBank());
         EXPECT_EQ(t.UsualEntries(), t.Entries());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bank = FullBank();
    folder_.WriteBitmap(1, NarrowBitmap());
    folder_.WriteBitmap(2, SoundBitmap(2));
    const std::string before_pause = kHeader + "." + Report(1, "ErrWrongWidthHeightPixel");

    auto run = folder_.Start();
    ASSERT_TRUE(run.WaitForOutput(before_pause));
    c.change(*this);
    run.Type("\n");
    const RunResult result = run.Finish();
    ExpectEnded(result);
    EXPECT_EQ(before_pause + c.after_pause, result.out);
    c.check(*this, bank);

    std::error_code ignored;
    fs::permissions(folder_.bank(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(folder_.bank());
  }
}

TEST_F(Fault, BitmapGoneWhenOpenedGetsItsDotOnly) {
  // A bitmap that vanishes between the existence test and the opening is
  // made as a link whose target is gone: the existence test sees the link
  // itself (as GetFileAttributesW does on Windows), the opening follows it.
  if (folder_.under_emulator()) GTEST_SKIP() << "symbolic links are made with POSIX means";
  struct Case {
    const char* what;
    std::string target;
  };
  const Case cases[] = {{"dangling link", "gone.bmp"}, {"link to itself", "0002.bmp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bank = FullBank();
    folder_.WriteBitmap(1, SoundBitmap(1));
    fs::remove(folder_.bitmap(2));
    fs::create_symlink(c.target, folder_.bitmap(2));
    folder_.WriteBitmap(3, SoundBitmap(3));
    const RunResult result = folder_.Run();
    ExpectEnded(result);
    EXPECT_EQ(kHeader + "...", result.out);
    EXPECT_EQ(WithFace(WithFace(bank, 1, 1), 3, 3), folder_.ReadBank());
  }
}

TEST_F(Fault, FifoOrDeviceNamedLikeABitmapGetsItsDotOnlyAndNeverBlocks) {
  // A FIFO with no writer would hold up a reader that opens it for ever; a
  // device gives bytes that are no bitmap. Both are passed over like a
  // file that cannot be opened.
  if (folder_.under_emulator()) GTEST_SKIP() << "FIFOs and links are made with POSIX means";
  struct Case {
    const char* what;
    std::string command;  // run in the bitmaps' folder, makes 0002.bmp
  };
  const Case cases[] = {{"FIFO", "mkfifo 0002.bmp"},
                        {"device that gives zeros", "ln -s /dev/zero 0002.bmp"},
                        {"device that gives nothing", "ln -s /dev/null 0002.bmp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bank = FullBank();
    folder_.WriteBitmap(1, SoundBitmap(1));
    fs::remove(folder_.bitmap(2));
    const std::string make =
        "cd " + testtool::Quote(folder_.bitmaps().string()) + " && " + c.command;
    ASSERT_EQ(0, std::system(make.c_str()));
    folder_.WriteBitmap(3, SoundBitmap(3));
    const RunResult result = folder_.Run();
    ExpectEnded(result);
    EXPECT_EQ(kHeader + "...", result.out);
    EXPECT_EQ(WithFace(WithFace(bank, 1, 1), 3, 3), folder_.ReadBank());
    fs::remove(folder_.bitmap(2));
  }
}

TEST_F(Fault, FifoNamedLikeTheBankShowsOnlyTheHeader) {
  // Like a folder of the bank's name: it is there, but no bank can be read
  // from it, and nothing is written.
  if (folder_.under_emulator()) GTEST_SKIP() << "FIFOs are made with POSIX means";
  folder_.WriteBitmap(1, SoundBitmap(1));
  ASSERT_EQ(0, std::system(("mkfifo " + testtool::Quote(folder_.bank().string())).c_str()));
  const RunResult result = folder_.Run();
  ExpectEnded(result);
  EXPECT_EQ(kHeader, result.out);
  EXPECT_EQ(fs::file_type::fifo, fs::symlink_status(folder_.bank()).type());
  EXPECT_EQ(UsualEntries(), Entries());
}

TEST_F(Fault, UnreadableBitmapGetsItsDotOnly) {
  if (folder_.under_emulator()) GTEST_SKIP() << "permissions are set with POSIX means";
  const std::vector<uint8_t> bank = FullBank();
  folder_.WriteBitmap(1, SoundBitmap(1));
  folder_.WriteBitmap(2, SoundBitmap(2));
  folder_.WriteBitmap(3, SoundBitmap(3));
  fs::permissions(folder_.bitmap(2), fs::perms::owner_write);

  RunOptions options;
  if (std::ifstream(folder_.bitmap(2)).is_open()) {
    // The tests have rights that ignore permissions (root): the tool runs
    // as the ordinary user nobody, who must be able to reach the folder and
    // to write the bank and its temporary file.
    options.wrapper = testtool::AsNobodyWrapper();
    if (options.wrapper.empty()) GTEST_SKIP() << "neither setpriv nor runuser can run as nobody";
    fs::permissions(folder_.tool_dir(), fs::perms::all);
    fs::permissions(folder_.bank(), fs::perms::owner_read | fs::perms::owner_write |
                                        fs::perms::group_read | fs::perms::group_write |
                                        fs::perms::others_read | fs::perms::others_write);
    const std::string check =
        options.wrapper + " sh -c " +
        testtool::Quote("test -r " + testtool::Quote(folder_.bank().string()) + " && test -w " +
                        testtool::Quote(folder_.tool_dir()) + " && test -x " +
                        testtool::Quote(folder_.tool()));
    if (std::system(check.c_str()) != 0) {
      GTEST_SKIP() << "the user nobody cannot reach " << folder_.tool_dir()
                   << ": every folder above it must be searchable by all";
    }
  }
  const RunResult result = folder_.Run(options);
  ExpectEnded(result);
  EXPECT_EQ(kHeader + "...", result.out);
  EXPECT_EQ(WithFace(WithFace(bank, 1, 1), 3, 3), folder_.ReadBank());
}

TEST_F(Fault, InputClosedOrAtItsEndAtEveryPause) {
  struct Case {
    const char* what;
    std::function<std::vector<uint8_t>(Fault&)> lay_out;  // returns the bank expected after
    std::string out;
    long file_size_limit_kb;  // for a failed save; 0: no limit
    std::string input;        // for the pipe; a closed input reads nothing
  };
  const Case cases[] = {
      {"refused bank length",
       [](Fault& t) {
         const std::vector<uint8_t> bank = RandomBytes(339854, 4);
         t.folder_.WriteBank(bank);
         t.folder_.WriteBitmap(1, SoundBitmap(1));
         return bank;
       },
       kHeader + ":ErrUnUsedMugFlipSize\n", 0, ""},
      {"wrong size",
       [](Fault& t) {
         const std::vector<uint8_t> bank = t.FullBank();
         t.folder_.WriteBitmap(1, NarrowBitmap());
         t.folder_.WriteBitmap(2, SoundBitmap(2));
         return WithFace(bank, 2, 2);
       },
       kHeader + "." + Report(1, "ErrWrongWidthHeightPixel") + ".", 0, ""},
      {"colour range",
       [](Fault& t) {
         const std::vector<uint8_t> bank = t.FullBank();
         t.folder_.WriteBitmap(1, BadColourBitmap());
         t.folder_.WriteBitmap(2, SoundBitmap(2));
         return WithFace(bank, 2, 2);
       },
       kHeader + "." + Report(1, "ErrUsedColorPaletteOutOfRange!!") + ".", 0, ""},
      {"broken bitmap",
       [](Fault& t) {
         const std::vector<uint8_t> bank = t.FullBank();
         t.folder_.WriteBitmap(1, BrokenBitmap());
         t.folder_.WriteBitmap(2, SoundBitmap(2));
         return WithFace(bank, 2, 2);
       },
       kHeader + "." + Report(1, "ErrBrokenBitmapFile") + ".", 0, ""},
      {"failed save",
       [](Fault& t) {
         const std::vector<uint8_t> bank = t.FullBank();
         t.folder_.WriteBitmap(1, SoundBitmap(1));
         return bank;
       },
       kHeader + ".\nmugstore.s5:ErrWriteFailed\n", 1000, ""},
      {"every bitmap pause and a failed save, the first pause answered",
       [](Fault& t) {
         const std::vector<uint8_t> bank = t.FullBank();
         t.folder_.WriteBitmap(1, NarrowBitmap());
         t.folder_.WriteBitmap(2, BadColourBitmap());
         t.folder_.WriteBitmap(3, BrokenBitmap());
         return bank;
       },
       kHeader + "." + Report(1, "ErrWrongWidthHeightPixel") + "." +
           Report(2, "ErrUsedColorPaletteOutOfRange!!") + "." + Report(3, "ErrBrokenBitmapFile") +
           "\nmugstore.s5:ErrWriteFailed\n",
       1000, "x"},
  };
  for (const Case& c : cases) {
    for (const bool closed : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (closed ? ", input closed" : ", input a pipe at its end"));
      if (c.file_size_limit_kb > 0 && folder_.under_emulator()) continue;
      fs::remove_all(folder_.bitmaps());
      const std::vector<uint8_t> expected = c.lay_out(*this);
      RunOptions options;
      options.close_input = closed;
      options.pipe_input = !closed;
      options.input = c.input;
      options.file_size_limit_kb = c.file_size_limit_kb;
      const RunResult result = folder_.Run(options);
      ExpectEnded(result);
      EXPECT_EQ(c.out, result.out);
      EXPECT_TRUE(expected == folder_.ReadBank()) << "the bank is not as it should be";
      EXPECT_EQ(UsualEntries(), Entries());
    }
  }
}

}  // namespace
