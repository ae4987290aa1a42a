// The platform layer's promises, as the subsystems rely on them; the same
// tests run against the POSIX and the Win32 form.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using testscratch::ScratchFolder;

TEST(Platform, FormatsTheBitmapPathWithBackslashes) {
  char path[32];
  struct Case {
    int32_t n;
    const char* path;
  };
  for (const Case& c : {Case{1, ".\\mug_3bit\\0001.bmp"}, Case{42, ".\\mug_3bit\\0042.bmp"},
                        Case{783, ".\\mug_3bit\\0783.bmp"}}) {
    platform::FormatBitmapPath(path, sizeof path, ".\\mug_3bit\\%04d.bmp", c.n);
    EXPECT_STREQ(c.path, path);
  }
}

TEST(Platform, FoldersExistButCannotBeOpened) {
  ScratchFolder scratch;
  fs::create_directories("mug_3bit/0005.bmp");
  ScratchFolder::Write("mug_3bit/0006.bmp", {1, 2, 3});
  EXPECT_TRUE(platform::EntryExists(".\\mug_3bit\\0005.bmp"));
  EXPECT_TRUE(platform::EntryExists(".\\mug_3bit\\0006.bmp"));
  EXPECT_FALSE(platform::EntryExists(".\\mug_3bit\\0007.bmp"));
  EXPECT_EQ(nullptr, platform::OpenForReading(".\\mug_3bit\\0005.bmp"));
  EXPECT_EQ(nullptr, platform::OpenForReading(".\\mug_3bit\\0007.bmp"));

  std::FILE* file = platform::OpenForReading(".\\mug_3bit\\0006.bmp");
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(3, platform::FileLength(file));
  std::fclose(file);
}

#ifndef _WIN32
TEST(Platform, LinksExistByThemselvesAndOpenWhatTheyPointTo) {
  // A bitmap that vanishes between the existence test and the opening
  // looks like a dangling link: it exists, yet cannot be opened.
  ScratchFolder scratch;
  ScratchFolder::Write("mug_3bit/0001.bmp", {1, 2, 3});
  fs::create_symlink("0001.bmp", "mug_3bit/0002.bmp");
  fs::create_symlink("gone.bmp", "mug_3bit/0003.bmp");
  fs::create_symlink("0004.bmp", "mug_3bit/0004.bmp");
  for (const char* path :
       {".\\mug_3bit\\0002.bmp", ".\\mug_3bit\\0003.bmp", ".\\mug_3bit\\0004.bmp"}) {
    EXPECT_TRUE(platform::EntryExists(path)) << path;
  }
  EXPECT_EQ(nullptr, platform::OpenForReading(".\\mug_3bit\\0003.bmp"));
  EXPECT_EQ(nullptr, platform::OpenForReading(".\\mug_3bit\\0004.bmp"));
  std::FILE* file = platform::OpenForReading(".\\mug_3bit\\0002.bmp");
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(3, platform::FileLength(file));
  std::fclose(file);
}
#endif

// ReadFileHead on path with a buffer of capacity bytes of 0xEE.
struct Head {
  platform::FileHead head;
  std::vector<uint8_t> buffer;
};
Head ReadHead(const char* path, std::size_t capacity) {
  Head result{{}, std::vector<uint8_t>(capacity, 0xEE)};
  result.head = platform::ReadFileHead(path, result.buffer.data(), capacity);
  return result;
}

TEST(Platform, ReadsTheHeadOfAPlainFileAndTellsItsLength) {
  ScratchFolder scratch;
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ScratchFolder::Write("mug_3bit/0001.bmp", bytes);
  ScratchFolder::Write("mug_3bit/0002.bmp", {});
  ScratchFolder::Write("mug_3bit/0003.bmp", std::vector<uint8_t>(3 << 20, 0xA5));
  struct Case {
    const char* path;
    const char* file;
    std::size_t capacity;
    std::size_t read;
    int64_t length;
  };
  const Case cases[] = {
      {".\\mug_3bit\\0001.bmp", "mug_3bit/0001.bmp", 64, 10, 10},  // shorter than the buffer
      {".\\mug_3bit\\0001.bmp", "mug_3bit/0001.bmp", 10, 10, 10},  // just as long
      {".\\mug_3bit\\0001.bmp", "mug_3bit/0001.bmp", 4, 4, 10},    // longer
      {".\\mug_3bit\\0002.bmp", "mug_3bit/0002.bmp", 16, 0, 0},    // empty
      {".\\mug_3bit\\0003.bmp", "mug_3bit/0003.bmp", 3 << 20, 3 << 20, 3 << 20},
      {".\\mug_3bit\\0003.bmp", "mug_3bit/0003.bmp", 2000000, 2000000, 3 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + ", buffer of " + std::to_string(c.capacity));
    const Head got = ReadHead(c.path, c.capacity);
    EXPECT_EQ(platform::FileHead::kRead, got.head.outcome);
    EXPECT_EQ(c.read, got.head.bytes_read);
    EXPECT_EQ(c.length, got.head.length);
    const std::vector<uint8_t> file = ScratchFolder::Read(c.file);
    ASSERT_TRUE(std::equal(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.read),
                           got.buffer.begin()));
    // Behind the bytes read the buffer keeps what it held.
    EXPECT_TRUE(std::all_of(got.buffer.begin() + static_cast<std::ptrdiff_t>(c.read),
                            got.buffer.end(), [](uint8_t b) { return b == 0xEE; }));
  }
}

TEST(Platform, ReadsNothingButPlainFilesAndTellsWhatIsThere) {
  // What the existence test says of each (a dot on the console) must not
  // change because the reading makes it only when the opening fails.
  ScratchFolder scratch;
  fs::create_directories("mug_3bit/0005.bmp");
  struct Case {
    const char* what;
    const char* path;
    platform::FileHead::Outcome outcome;
  };
  std::vector<Case> cases = {
      {"folder", ".\\mug_3bit\\0005.bmp", platform::FileHead::kNotOpened},
      {"nothing", ".\\mug_3bit\\0007.bmp", platform::FileHead::kMissing},
      {"nothing, in a missing folder", ".\\gone\\0007.bmp", platform::FileHead::kMissing},
  };
#ifndef _WIN32
  fs::create_symlink("gone.bmp", "mug_3bit/0003.bmp");
  fs::create_symlink("0004.bmp", "mug_3bit/0004.bmp");
  fs::create_symlink("/dev/zero", "mug_3bit/0006.bmp");
  ASSERT_EQ(0, std::system("mkfifo mug_3bit/0008.bmp"));
  cases.push_back({"dangling link", ".\\mug_3bit\\0003.bmp", platform::FileHead::kNotOpened});
  cases.push_back({"link to itself", ".\\mug_3bit\\0004.bmp", platform::FileHead::kNotOpened});
  cases.push_back({"device", ".\\mug_3bit\\0006.bmp", platform::FileHead::kNotOpened});
  // With no writer, opening a FIFO for reading would wait for ever.
  cases.push_back({"FIFO", ".\\mug_3bit\\0008.bmp", platform::FileHead::kNotOpened});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Head got = ReadHead(c.path, 16);
    EXPECT_EQ(c.outcome, got.head.outcome);
    EXPECT_EQ(c.outcome != platform::FileHead::kMissing, platform::EntryExists(c.path));
    EXPECT_EQ(std::vector<uint8_t>(16, 0xEE), got.buffer);
  }
}

TEST(Platform, ReadOnlyMeansNoWriteBitOrNoPlainFile) {
  ScratchFolder scratch;
  ScratchFolder::Write("bank", {1});
  EXPECT_FALSE(platform::IsReadOnly("bank"));
  fs::permissions("bank", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(platform::IsReadOnly("bank"));
  fs::create_directory("folder");
  EXPECT_TRUE(platform::IsReadOnly("folder"));
}

TEST(Platform, ReplacesAFileWholeAndLeavesNothingElse) {
  ScratchFolder scratch;
  ScratchFolder::Write("bank", std::vector<uint8_t>(5000, 0xAA));
  const std::vector<uint8_t> bytes = {1, 2, 3, 4};
  ASSERT_TRUE(platform::ReplaceFileAtomically("bank", bytes.data(), bytes.size()));
  EXPECT_EQ(bytes, ScratchFolder::Read("bank"));
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(".")) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(std::vector<fs::path>{"bank"}, left);
}

TEST(Platform, ReplacedFileKeepsItsPermissionBits) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows files have attributes, no permission bits (see PlatformWin32)";
#endif
  ScratchFolder scratch;
  ScratchFolder::Write("bank", std::vector<uint8_t>(5000, 0xAA));
  fs::permissions("bank", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::vector<uint8_t> bytes = {1, 2, 3, 4};
  ASSERT_TRUE(platform::ReplaceFileAtomically("bank", bytes.data(), bytes.size()));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
            fs::status("bank").permissions());
}

TEST(Platform, ReplacesTheFileALinkNamesAndKeepsTheLink) {
  ScratchFolder scratch;
  fs::create_directory("store");
  ScratchFolder::Write("store/bank", std::vector<uint8_t>(5000, 0xAA));
  std::error_code error;
  fs::create_symlink("store/bank", "bank", error);
  if (error) GTEST_SKIP() << "no symbolic link can be made here: " << error.message();
  const std::vector<uint8_t> bytes = {1, 2, 3, 4};
  ASSERT_TRUE(platform::ReplaceFileAtomically("bank", bytes.data(), bytes.size()));
  EXPECT_TRUE(fs::is_symlink("bank"));
  EXPECT_EQ(bytes, ScratchFolder::Read("store/bank"));
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator("store")) left.push_back(entry.path().filename());
  EXPECT_EQ(std::vector<fs::path>{"bank"}, left);
}

TEST(Platform, ReplacingAFolderFailsAndLeavesNoTemporaryFile) {
  ScratchFolder scratch;
  fs::create_directories("bank/inside");
  const std::vector<uint8_t> bytes = {1, 2, 3, 4};
  EXPECT_FALSE(platform::ReplaceFileAtomically("bank", bytes.data(), bytes.size()));
  EXPECT_TRUE(fs::is_directory("bank/inside"));
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(".")) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(std::vector<fs::path>{"bank"}, left);
}

// WriteFileAtomically in a folder "files" of the scratch folder, which must
// afterwards hold nothing but what the test expects.
std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

bool WriteAtomically(const char* path, const std::vector<uint8_t>& bytes) {
  return platform::WriteFileAtomically(path, bytes.data(), bytes.size());
}

const std::vector<uint8_t> kNewBytes = {'n', 'e', 'w', 0, 0xFF, '\r', '\n', 0x1A};

TEST(Platform, WritesANewFileWhole) {
  ScratchFolder scratch;
  fs::create_directory("files");
  for (const std::vector<uint8_t>& bytes :
       {kNewBytes, std::vector<uint8_t>(), std::vector<uint8_t>(3 << 20, 0xA5)}) {
    fs::remove("files/target");
    ASSERT_TRUE(WriteAtomically("files/target", bytes)) << bytes.size() << " bytes";
    EXPECT_EQ(bytes, ScratchFolder::Read("files/target")) << bytes.size() << " bytes";
    EXPECT_EQ(std::set<std::string>{"target"}, Entries("files")) << bytes.size() << " bytes";
  }
}

TEST(Platform, GivesANewFileTheUsualPermissions) {
  ScratchFolder scratch;
  ScratchFolder::Write("usual", {1});
  ASSERT_TRUE(WriteAtomically("target", kNewBytes));
  EXPECT_EQ(fs::status("usual").permissions(), fs::status("target").permissions());
}

TEST(Platform, WritesOverAFileAndKeepsItsPermissions) {
  ScratchFolder scratch;
  ScratchFolder::Write("files/target", std::vector<uint8_t>(5000, 'o'));
  const fs::perms chosen = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions("files/target", chosen);
  ASSERT_TRUE(WriteAtomically("files/target", kNewBytes));
  EXPECT_EQ(kNewBytes, ScratchFolder::Read("files/target"));
#ifndef _WIN32
  // Windows keeps only a read-only attribute, no permission bits.
  EXPECT_EQ(chosen, fs::status("files/target").permissions());
#endif
  EXPECT_EQ(std::set<std::string>{"target"}, Entries("files"));
}

TEST(Platform, WritesOverALinkedFileWhereItLies) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need rights that a Windows user seldom has";
#else
  ScratchFolder scratch;
  ScratchFolder::Write("files/real", std::vector<uint8_t>(10, 'o'));
  fs::create_symlink("real", "files/link");
  ASSERT_TRUE(WriteAtomically("files/link", kNewBytes));
  EXPECT_TRUE(fs::is_symlink("files/link"));
  EXPECT_EQ(kNewBytes, ScratchFolder::Read("files/real"));
  EXPECT_EQ((std::set<std::string>{"link", "real"}), Entries("files"));
#endif
}

TEST(Platform, WritesNotOverWhatItMayNotReplace) {
  // A read-only file, even for root; and a folder.
  ScratchFolder scratch;
  ScratchFolder::Write("files/target", std::vector<uint8_t>(100, 'o'));
  fs::permissions("files/target", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_FALSE(WriteAtomically("files/target", kNewBytes));
  EXPECT_EQ(std::vector<uint8_t>(100, 'o'), ScratchFolder::Read("files/target"));
  EXPECT_EQ(std::set<std::string>{"target"}, Entries("files"));

  fs::permissions("files/target", fs::perms::owner_write, fs::perm_options::add);
  fs::remove("files/target");
  ScratchFolder::Write("files/target/inside", {7});
  EXPECT_FALSE(WriteAtomically("files/target", kNewBytes));
  EXPECT_EQ(std::set<std::string>{"inside"}, Entries("files/target"));
  EXPECT_EQ(std::set<std::string>{"target"}, Entries("files"));
}

TEST(Platform, WritesNothingIntoAMissingFolder) {
  ScratchFolder scratch;
  fs::create_directory("files");
  EXPECT_FALSE(WriteAtomically("files/missing/target", kNewBytes));
  EXPECT_TRUE(Entries("files").empty());
}

}  // namespace
