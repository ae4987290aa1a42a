// What the Win32 form of the platform layer promises beyond the common
// tests: UTF-8 inside, UTF-16 at the edge; the read-only attribute, the
// attributes a replaced file keeps, and files shared with other programs.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/platform.h"
#include "platform/text_win32.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using testscratch::ScratchFolder;

// The bare names in the current folder, sorted because directory_iterator promises no order, so
// that a test can compare them with a fixed list.
std::vector<fs::path> Entries() {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(".")) entries.push_back(entry.path().filename());
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(PlatformWin32, ReadOnlyAttributeMakesTheFileReadOnly) {
  ScratchFolder scratch;
  ScratchFolder::Write("bank", {1});
  ASSERT_TRUE(::SetFileAttributesW(L"bank", FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(platform::IsReadOnly("bank"));
  // With the attribute gone, IsReadOnly goes on to open the file for writing, and its answer rests
  // on that open.
  ASSERT_TRUE(::SetFileAttributesW(L"bank", FILE_ATTRIBUTE_NORMAL));
  EXPECT_FALSE(platform::IsReadOnly("bank"));
}

TEST(PlatformWin32, ReplacedFileKeepsItsHiddenAttribute) {
  ScratchFolder scratch;
  // Longer than the three new bytes, so that a tail left from the old content would show in the
  // comparison.
  ScratchFolder::Write("bank", std::vector<uint8_t>(100, 0xAA));
  ASSERT_TRUE(::SetFileAttributesW(L"bank", FILE_ATTRIBUTE_HIDDEN));
  const std::vector<uint8_t> bytes = {1, 2, 3};
  // The temporary file is created with the hidden bit read from the old one, so the move carries
  // it into place.
  ASSERT_TRUE(platform::ReplaceFileAtomically("bank", bytes.data(), bytes.size()));
  EXPECT_EQ(bytes, ScratchFolder::Read("bank"));
  const DWORD attributes = ::GetFileAttributesW(L"bank");
  EXPECT_NE(0u, attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(0u, attributes & FILE_ATTRIBUTE_READONLY);
}

TEST(PlatformWin32, OpenForReadingLetsOthersReadAndWrite) {
  ScratchFolder scratch;
  ScratchFolder::Write("bank", {1, 2, 3});
  std::FILE* file = platform::OpenForReading("bank");
  ASSERT_NE(nullptr, file);
  // The writer must itself share reading, because the stream already holds the file open for
  // reading.
  const HANDLE writer =
      ::CreateFileW(L"bank", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, writer);
  if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
  std::fclose(file);
}

TEST(PlatformWin32, BankHeldByAnotherProgramIsNeitherWrittenNorLeftBehind) {
  ScratchFolder scratch;
  ScratchFolder::Write("bank", std::vector<uint8_t>(100, 0xAA));
  // Open with no sharing at all, as a program that locks the file does.
  const HANDLE holder = ::CreateFileW(L"bank", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  // No attribute is set here: the answer comes from the failed attempt to open for writing.
  EXPECT_TRUE(platform::IsReadOnly("bank"));
  const std::vector<uint8_t> bytes = {1, 2, 3};
  // The new bytes reach a temporary file, but the move fails because the holder does not share
  // deletion; the temporary is then deleted, which the listing below confirms.
  EXPECT_FALSE(platform::ReplaceFileAtomically("bank", bytes.data(), bytes.size()));
  ::CloseHandle(holder);
  EXPECT_EQ(std::vector<uint8_t>(100, 0xAA), ScratchFolder::Read("bank"));
  EXPECT_EQ(std::vector<fs::path>{"bank"}, Entries());
}

// The names of the tests, in UTF-8 and UTF-16.
struct Name {
  const char* utf8;
  const wchar_t* wide;
};
// Letters outside ASCII are escapes in the wide form, so that the expected units do not depend on
// the source file's encoding.
const Name kNames[] = {
    {"ação", L"a\u00E7\u00E3o"},
    {"日本語", L"\u65E5\u672C\u8A9E"},
    {"Пример", L"\u041F\u0440\u0438\u043C\u0435\u0440"},
    {"l’été", L"l\u2019\u00E9t\u00E9"},
    {"😀 face", L"\U0001F600 face"},  // outside the Basic Multilingual Plane: a surrogate pair
    {"plain", L"plain"},
};

TEST(PlatformWin32, TurnsUtf8AndUtf16IntoEachOther) {
  for (const Name& name : kNames) {
    EXPECT_EQ(std::wstring(name.wide), platform::WideFromUtf8(name.utf8)) << name.utf8;
    // Filled beforehand, to show that the conversion replaces the old text and does not append to
    // it.
    std::string utf8 = "left over";
    EXPECT_TRUE(platform::Utf8FromWide(name.wide, &utf8)) << name.utf8;
    EXPECT_EQ(name.utf8, utf8);
    EXPECT_EQ(name.utf8, platform::ShownUtf8FromWide(name.wide));
  }
  // U+1F600 takes the two units D83D DE00, so the table does exercise a surrogate pair.
  EXPECT_EQ(std::wstring(L"\U0001F600").size(), 2u);
}

TEST(PlatformWin32, RefusesAnUnpairedSurrogateAndShowsIt) {
  // A high surrogate before an ordinary character, a low one at the start, and a high one at the
  // very end.
  for (const wchar_t* lone : {L"caf\xD800.png", L"\xDC00x", L"x\xD83D"}) {
    std::string utf8 = "left over";
    EXPECT_FALSE(platform::Utf8FromWide(lone, &utf8));
    EXPECT_TRUE(utf8.empty());
    // Shown with U+FFFD in its place, which no file of that name is.
    EXPECT_NE(std::string::npos, platform::ShownUtf8FromWide(lone).find("\xEF\xBF\xBD"));
  }
}

TEST(PlatformWin32, FilesInFoldersOfEveryScriptAreWrittenAndReadByTheirNames) {
  ScratchFolder scratch;
  const std::vector<uint8_t> bytes = {7, 8, 9};
  for (const Name& name : kNames) {
    const std::string folder = name.utf8;
    ASSERT_TRUE(platform::MakeFolders(folder + "\\" + folder)) << folder;
    const std::string file = folder + "\\" + folder + "\\" + folder + " 21.bmp";
    EXPECT_TRUE(platform::WriteFileAtomically(file.c_str(), bytes.data(), bytes.size())) << file;
    EXPECT_TRUE(platform::EntryExists(file.c_str()));
    EXPECT_EQ(platform::EntryKind::kFile, platform::KindOfEntry(file));
    // Larger than the file, so the read has to stop at the file's three bytes and not at the
    // capacity.
    uint8_t read[8] = {};
    const platform::FileHead head = platform::ReadFileHead(file.c_str(), read, sizeof read);
    EXPECT_EQ(platform::FileHead::kRead, head.outcome) << file;
    EXPECT_EQ(3u, head.bytes_read);
    const std::vector<uint8_t> more = {1, 2, 3, 4};
    EXPECT_TRUE(platform::ReplaceFileAtomically(file.c_str(), more.data(), more.size())) << file;
    // The order matters: the first write creates the file, the replace needs one that exists, and
    // the batch then puts the three bytes back over the four.
    platform::AtomicFileBatch batch;
    EXPECT_TRUE(batch.Add(file.c_str(), bytes.data(), bytes.size()));
    EXPECT_EQ(1u, batch.Commit());
    // Where it lies, as the system names it.
    EXPECT_TRUE(
        fs::exists(fs::path(name.wide) / name.wide / (std::wstring(name.wide) + L" 21.bmp")));
    // A listing of exactly one name also shows that none of the three writes left its temporary
    // file behind.
    std::vector<std::string> names;
    EXPECT_TRUE(platform::ListFolder(folder + "\\" + folder, &names));
    EXPECT_EQ(std::vector<std::string>{folder + " 21.bmp"}, names);
    EXPECT_EQ(folder + "\\x", platform::JoinPath(folder, "x"));
    EXPECT_EQ(folder, platform::ParentPath(folder + "\\x.png"));
  }
}

TEST(PlatformWin32, ListingLeavesOutANameOfAnUnpairedSurrogateAndShowsIt) {
  ScratchFolder scratch;
  ASSERT_TRUE(platform::MakeFolders("pictures"));
  for (const wchar_t* name : {L"pictures\\caf\xD800 21.png", L"pictures\\good 22.png"}) {
    const HANDLE file = ::CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    // Wine keeps names in a Unix file system's UTF-8, which cannot hold one.
    if (file == INVALID_HANDLE_VALUE) GTEST_SKIP() << "this file system holds no such name";
    ::CloseHandle(file);
  }
  std::vector<std::string> names, refused;
  // A refused name does not make the listing fail: it goes to the second list, with the bytes EF
  // BF BD (U+FFFD) for the surrogate.
  EXPECT_TRUE(platform::ListFolder("pictures", &names, &refused));
  EXPECT_EQ(std::vector<std::string>{"good 22.png"}, names);
  EXPECT_EQ(std::vector<std::string>{"caf\xEF\xBF\xBD 21.png"}, refused);
}

TEST(PlatformWin32, PathsLongerThanMaxPathWork) {
  ScratchFolder scratch;
  // Each round adds 41 characters: 4 + 8 * 41 = 332, past MAX_PATH (260), while each single name
  // stays at 40.
  std::string folder = "long";
  while (folder.size() < 300) folder += "\\" + std::string(40, 'x');
  ASSERT_TRUE(platform::MakeFolders(folder));
  const std::string file = folder + "\\0001.bmp";
  const std::vector<uint8_t> bytes = {1, 2};
  EXPECT_TRUE(platform::WriteFileAtomically(file.c_str(), bytes.data(), bytes.size()));
  EXPECT_TRUE(platform::EntryExists(file.c_str()));
  uint8_t read[4] = {};
  EXPECT_EQ(2u, platform::ReadFileHead(file.c_str(), read, sizeof read).bytes_read);
  EXPECT_TRUE(platform::ReplaceFileAtomically(file.c_str(), bytes.data(), bytes.size()));
  // IsReadOnly answers true for a path it cannot find, so false also proves that the long path was
  // reached.
  EXPECT_FALSE(platform::IsReadOnly(file.c_str()));
}

}  // namespace
