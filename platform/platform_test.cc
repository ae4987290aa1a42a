// The platform layer's promises, as the subsystems rely on them; the same
// tests run against the POSIX and the Win32 form.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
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

}  // namespace
