// What the Win32 form of the platform layer promises beyond the common
// tests: the read-only attribute, the attributes a replaced file keeps, and
// files shared with other programs.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/platform.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using testscratch::ScratchFolder;

std::vector<fs::path> Entries() {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(".")) entries.push_back(entry.path().filename());
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(PlatformWin32, ReadOnlyAttributeMakesTheFileReadOnly) {
  ScratchFolder scratch;
  ScratchFolder::Write("bank", {1});
  ASSERT_TRUE(::SetFileAttributesA("bank", FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(platform::IsReadOnly("bank"));
  ASSERT_TRUE(::SetFileAttributesA("bank", FILE_ATTRIBUTE_NORMAL));
  EXPECT_FALSE(platform::IsReadOnly("bank"));
}

TEST(PlatformWin32, ReplacedFileKeepsItsHiddenAttribute) {
  ScratchFolder scratch;
  ScratchFolder::Write("bank", std::vector<uint8_t>(100, 0xAA));
  ASSERT_TRUE(::SetFileAttributesA("bank", FILE_ATTRIBUTE_HIDDEN));
  const std::vector<uint8_t> bytes = {1, 2, 3};
  ASSERT_TRUE(platform::ReplaceFileAtomically("bank", bytes.data(), bytes.size()));
  EXPECT_EQ(bytes, ScratchFolder::Read("bank"));
  const DWORD attributes = ::GetFileAttributesA("bank");
  EXPECT_NE(0u, attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(0u, attributes & FILE_ATTRIBUTE_READONLY);
}

TEST(PlatformWin32, OpenForReadingLetsOthersReadAndWrite) {
  ScratchFolder scratch;
  ScratchFolder::Write("bank", {1, 2, 3});
  std::FILE* file = platform::OpenForReading("bank");
  ASSERT_NE(nullptr, file);
  const HANDLE writer =
      ::CreateFileA("bank", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, writer);
  if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
  std::fclose(file);
}

TEST(PlatformWin32, BankHeldByAnotherProgramIsNeitherWrittenNorLeftBehind) {
  ScratchFolder scratch;
  ScratchFolder::Write("bank", std::vector<uint8_t>(100, 0xAA));
  // Open with no sharing at all, as a program that locks the file does.
  const HANDLE holder = ::CreateFileA("bank", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  EXPECT_TRUE(platform::IsReadOnly("bank"));
  const std::vector<uint8_t> bytes = {1, 2, 3};
  EXPECT_FALSE(platform::ReplaceFileAtomically("bank", bytes.data(), bytes.size()));
  ::CloseHandle(holder);
  EXPECT_EQ(std::vector<uint8_t>(100, 0xAA), ScratchFolder::Read("bank"));
  EXPECT_EQ(std::vector<fs::path>{"bank"}, Entries());
}

}  // namespace
