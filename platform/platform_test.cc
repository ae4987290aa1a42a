// The platform layer's promises, as the subsystems rely on them; the same
// tests run against the POSIX and the Win32 form.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "scratch_folder.h"

#ifndef _WIN32
#include <sys/resource.h>  // setrlimit
#include <sys/stat.h>      // mkfifo

#include <csignal>
#endif

namespace {

namespace fs = std::filesystem;
using testscratch::ScratchFolder;

// The number is padded to four digits: 1 gives 0001, 42 gives 0042 and 783 gives 0783. The doubled
// backslashes in the source are single ones in the text, so a result has 19 characters and fits
// the buffer of 32 with its final zero.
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

// The entries are laid out with forward slashes and asked for with backslashes, so on POSIX this
// also covers the change of separator in NativePath.
TEST(Platform, FoldersExistButCannotBeOpened) {
  // The paths in this test are relative, so the scratch folder has to stand before the first file
  // operation.
  ScratchFolder scratch;
  fs::create_directories("mug_3bit/0005.bmp");
  ScratchFolder::Write("mug_3bit/0006.bmp", {1, 2, 3});
  EXPECT_TRUE(platform::EntryExists(".\\mug_3bit\\0005.bmp"));
  EXPECT_TRUE(platform::EntryExists(".\\mug_3bit\\0006.bmp"));
  EXPECT_FALSE(platform::EntryExists(".\\mug_3bit\\0007.bmp"));
  // On POSIX fopen itself succeeds on a folder. The null comes from the fstat check behind it,
  // which closes the stream again.
  EXPECT_EQ(nullptr, platform::OpenForReading(".\\mug_3bit\\0005.bmp"));
  EXPECT_EQ(nullptr, platform::OpenForReading(".\\mug_3bit\\0007.bmp"));

  std::FILE* file = platform::OpenForReading(".\\mug_3bit\\0006.bmp");
  ASSERT_NE(nullptr, file);
  // The POSIX form finds the length by seeking to the end and leaves the stream there, so a caller
  // that wants to read afterwards must seek back first.
  EXPECT_EQ(3, platform::FileLength(file));
  std::fclose(file);
}

#ifndef _WIN32
TEST(Platform, LinksExistByThemselvesAndOpenWhatTheyPointTo) {
  // A bitmap that vanishes between the existence test and the opening
  // looks like a dangling link: it exists, yet cannot be opened.
  ScratchFolder scratch;
  ScratchFolder::Write("mug_3bit/0001.bmp", {1, 2, 3});
  // A relative link target is looked up from the link's own folder, so 0001.bmp here means
  // mug_3bit/0001.bmp.
  fs::create_symlink("0001.bmp", "mug_3bit/0002.bmp");
  fs::create_symlink("gone.bmp", "mug_3bit/0003.bmp");
  // This link names itself, so following it can never end and the opening fails, while lstat still
  // finds the entry.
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
  // The tests' files hold no byte 0xEE, so a byte of that value afterwards is one that the reading
  // left alone.
  Head result{{}, std::vector<uint8_t>(capacity, 0xEE)};
  result.head = platform::ReadFileHead(path, result.buffer.data(), capacity);
  return result;
}

TEST(Platform, ReadsTheHeadOfAPlainFileAndTellsItsLength) {
  ScratchFolder scratch;
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ScratchFolder::Write("mug_3bit/0001.bmp", bytes);
  ScratchFolder::Write("mug_3bit/0002.bmp", {});
  // 3 << 20 is 3145728 bytes, so the capacity of 2000000 below cuts this file short, while the
  // other capacity takes it whole.
  ScratchFolder::Write("mug_3bit/0003.bmp", std::vector<uint8_t>(3 << 20, 0xA5));
  struct Case {
    const char* path;
    const char* file;
    std::size_t capacity;
    // The smaller of capacity and file length: with 10 bytes in the file, a buffer of 4 gets 4 and
    // a buffer of 64 gets 10.
    std::size_t read;
    // The length of the whole file, which is told even when the buffer takes only a part: 4 bytes
    // read still come with a length of 10.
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
    // The same path comes up with several capacities, so a failure message needs both to name its
    // case.
    SCOPED_TRACE(std::string(c.path) + ", buffer of " + std::to_string(c.capacity));
    const Head got = ReadHead(c.path, c.capacity);
    EXPECT_EQ(platform::FileHead::kRead, got.head.outcome);
    EXPECT_EQ(c.read, got.head.bytes_read);
    EXPECT_EQ(c.length, got.head.length);
    const std::vector<uint8_t> file = ScratchFolder::Read(c.file);
    // c.read is never above the capacity, so the comparison stays inside the buffer. The file's
    // bytes come through ScratchFolder, not through the function under test.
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
  // A vector and not an array, because the entries that only POSIX can make are appended below.
  std::vector<Case> cases = {
      {"folder", ".\\mug_3bit\\0005.bmp", platform::FileHead::kNotOpened},
      {"nothing", ".\\mug_3bit\\0007.bmp", platform::FileHead::kMissing},
      {"nothing, in a missing folder", ".\\gone\\0007.bmp", platform::FileHead::kMissing},
  };
#ifndef _WIN32
  fs::create_symlink("gone.bmp", "mug_3bit/0003.bmp");
  fs::create_symlink("0004.bmp", "mug_3bit/0004.bmp");
  // The opening of this one succeeds. Only the check for a plain file keeps the device's endless
  // zeros out of the buffer, where they would overwrite the 0xEE bytes.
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
    // The two answers must agree: kMissing goes with an entry that EntryExists does not find, and
    // kNotOpened with one that it does, a dangling link included.
    EXPECT_EQ(c.outcome != platform::FileHead::kMissing, platform::EntryExists(c.path));
    // A refused entry must leave the whole buffer as it was, not merely report zero bytes read.
    EXPECT_EQ(std::vector<uint8_t>(16, 0xEE), got.buffer);
  }
}

TEST(Platform, ReadOnlyMeansNoWriteBitOrNoPlainFile) {
  ScratchFolder scratch;
  ScratchFolder::Write("bank", {1});
  EXPECT_FALSE(platform::IsReadOnly("bank"));
  // Without an option fs::permissions replaces the whole mode, so no write bit is left. For root,
  // access would still grant writing; the test of the mode bits is what makes the answer the same
  // for every user.
  fs::permissions("bank", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(platform::IsReadOnly("bank"));
  fs::create_directory("folder");
  EXPECT_TRUE(platform::IsReadOnly("folder"));
}

TEST(Platform, ReplacesAFileWholeAndLeavesNothingElse) {
  ScratchFolder scratch;
  // The old content is far longer than the new four bytes, so a write into the existing file
  // without cutting it would leave a tail of 0xAA and fail the comparison.
  ScratchFolder::Write("bank", std::vector<uint8_t>(5000, 0xAA));
  const std::vector<uint8_t> bytes = {1, 2, 3, 4};
  ASSERT_TRUE(platform::ReplaceFileAtomically("bank", bytes.data(), bytes.size()));
  EXPECT_EQ(bytes, ScratchFolder::Read("bank"));
  std::vector<fs::path> left;
  // The listing shows the temporary file as well if the save leaves it behind; after a successful
  // rename only the target's name remains.
  for (const auto& entry : fs::directory_iterator(".")) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(std::vector<fs::path>{"bank"}, left);
}

// The accepted form is the base name, .tmp, digits, a dash and digits up to the very end. In
// tmp4194305-17 the first number stops at the dash and 17 reaches the end, so the process is
// 4194305. In tmp12-3.bak the second number stops at the dot, and from_chars takes no plus sign,
// so both names are refused.
TEST(Platform, TellsTheProcessOfATemporaryFilesName) {
  const struct {
    const char* name;
    std::optional<uint64_t> process;
  } cases[] = {
      {"mugstore.s5.tmp123-0", 123},          {"mugstore.s5.tmp4194305-17", 4194305},
      {"mugstore.s5.tmp", std::nullopt},      {"mugstore.s5.tmp123", std::nullopt},
      {"mugstore.s5.tmp123-", std::nullopt},  {"mugstore.s5.tmp-1", std::nullopt},
      {"mugstore.s5.tmpx-1", std::nullopt},   {"mugstore.s5.tmp12-3.bak", std::nullopt},
      {"mugstore.s5.tmp+12-3", std::nullopt}, {"other.s5.tmp12-3", std::nullopt},
      {"mugstore.s5", std::nullopt},
  };
  // Optionals are compared whole, so an expected nullopt matches only a refusal and not a process
  // number of 0.
  for (const auto& c : cases) {
    EXPECT_EQ(platform::TemporaryFileProcess(c.name, "mugstore.s5"), c.process) << c.name;
  }
}

// ReplaceFileAtomically clears old temporary files before it makes its own. The cases separate the
// grounds: a file whose process is gone is removed, a fresh one of a running process stays, and
// one a day old is removed although its process runs. Names of another shape or another base stay
// too.
TEST(Platform, ASaveRemovesTheStaleTemporaryFilesOfEarlierSavesAndNothingElse) {
  ScratchFolder scratch;
  ScratchFolder::Write("mugstore.s5", std::vector<uint8_t>(100, 1));
  // A process of this id never runs: above Linux's largest, and no
  // multiple of 4 as Windows' ids are.
  const std::string gone = "mugstore.s5.tmp99999999-0";
  // The test's own process is certain to be running. Should the save's serial number come to 7,
  // O_EXCL refuses the taken name and the next number is tried, so this file is not overwritten on
  // POSIX.
  const std::string running = "mugstore.s5.tmp" + std::to_string(platform::ProcessId()) + "-7";
  const std::string running_old = "mugstore.s5.tmp" + std::to_string(platform::ProcessId()) + "-8";
  const std::vector<std::string> kept = {running, "mugstore.s5.tmp",
                                         "mugstore.s5.tmp99999999-0.bak", "other.s5.tmp99999999-0",
                                         "mugstore.s5.tmpx-0"};
  for (const std::string& name : kept) ScratchFolder::Write(name, {1});
  ScratchFolder::Write(gone, {1});
  ScratchFolder::Write(running_old, {1});
  // The time is set after the write, since writing would make the file new again. At 25 hours the
  // file counts as stale even with its process alive.
  fs::last_write_time(running_old, fs::file_time_type::clock::now() - std::chrono::hours(25));
  fs::create_directory("mugstore.s5.tmp99999998-0");  // a folder of that name is none of ours

  const std::vector<uint8_t> bytes = {1, 2, 3};
  ASSERT_TRUE(platform::ReplaceFileAtomically("mugstore.s5", bytes.data(), bytes.size()));
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_FALSE(fs::exists(running_old));
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(name)) << name;
  EXPECT_TRUE(fs::is_directory("mugstore.s5.tmp99999998-0"));
  EXPECT_EQ(bytes, ScratchFolder::Read("mugstore.s5"));
}

TEST(Platform, ReplacedFileKeepsItsPermissionBits) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows files have attributes, no permission bits (see PlatformWin32)";
#endif
  ScratchFolder scratch;
  ScratchFolder::Write("bank", std::vector<uint8_t>(5000, 0xAA));
  // Mode 0640 differs from the 0600 with which the temporary file is created, so the test fails if
  // the old file's mode is not carried over before the rename.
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
  // The form with an error code does not throw, so a system or user without the right to make
  // links skips the test instead of failing it.
  fs::create_symlink("store/bank", "bank", error);
  if (error) GTEST_SKIP() << "no symbolic link can be made here: " << error.message();
  const std::vector<uint8_t> bytes = {1, 2, 3, 4};
  ASSERT_TRUE(platform::ReplaceFileAtomically("bank", bytes.data(), bytes.size()));
  EXPECT_TRUE(fs::is_symlink("bank"));
  EXPECT_EQ(bytes, ScratchFolder::Read("store/bank"));
  std::vector<fs::path> left;
  // The temporary file is made beside the resolved file, in store and not next to the link, so
  // that is the folder to search for leftovers.
  for (const auto& entry : fs::directory_iterator("store")) left.push_back(entry.path().filename());
  EXPECT_EQ(std::vector<fs::path>{"bank"}, left);
}

// On POSIX there is no check for a folder up front: the temporary file is created and filled, the
// rename over the folder fails, and the failure path of FillAndRename unlinks it. The listing
// below proves that last step.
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
  // A set makes the comparison independent of the order in which the directory iterator returns
  // the entries, which is unspecified.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// An empty vector may give a null data pointer. With a size of 0 the POSIX write loop does not
// run, so the pointer is not read.
bool WriteAtomically(const char* path, const std::vector<uint8_t>& bytes) {
  return platform::WriteFileAtomically(path, bytes.data(), bytes.size());
}

// The zero byte would end a C string after three characters, and the line end and 0x1A are altered
// or taken as the end of the file by Windows text mode. Only a binary write of the full size gives
// all eight bytes back.
const std::vector<uint8_t> kNewBytes = {'n', 'e', 'w', 0, 0xFF, '\r', '\n', 0x1A};

TEST(Platform, WritesANewFileWhole) {
  ScratchFolder scratch;
  fs::create_directory("files");
  for (const std::vector<uint8_t>& bytes :
       {kNewBytes, std::vector<uint8_t>(), std::vector<uint8_t>(3 << 20, 0xA5)}) {
    // Each round has to create the file anew and not replace the one before. In the first round
    // there is nothing to remove, which is no error.
    fs::remove("files/target");
    ASSERT_TRUE(WriteAtomically("files/target", bytes)) << bytes.size() << " bytes";
    EXPECT_EQ(bytes, ScratchFolder::Read("files/target")) << bytes.size() << " bytes";
    EXPECT_EQ(std::set<std::string>{"target"}, Entries("files")) << bytes.size() << " bytes";
  }
}

TEST(Platform, GivesANewFileTheUsualPermissions) {
  ScratchFolder scratch;
  // A file made the ordinary way serves as the measure, so the test need not know the umask under
  // which it runs.
  ScratchFolder::Write("usual", {1});
  ASSERT_TRUE(WriteAtomically("target", kNewBytes));
  EXPECT_EQ(fs::status("usual").permissions(), fs::status("target").permissions());
}

TEST(Platform, WritesOverAFileAndKeepsItsPermissions) {
  ScratchFolder scratch;
  ScratchFolder::Write("files/target", std::vector<uint8_t>(5000, 'o'));
  // The temporary file starts from 0666 less the umask, for instance 0644 with a umask of 022.
  // Only copying the old mode turns that into the 0640 chosen here.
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
  // The read-only check comes before any temporary file is made, so the refusal leaves both the
  // content and the folder's listing unchanged.
  fs::permissions("files/target", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_FALSE(WriteAtomically("files/target", kNewBytes));
  EXPECT_EQ(std::vector<uint8_t>(100, 'o'), ScratchFolder::Read("files/target"));
  EXPECT_EQ(std::set<std::string>{"target"}, Entries("files"));

  // On POSIX removing a file takes write permission on its folder, not on the file. The bit is
  // given back for systems where a read-only file resists deletion, as on Windows.
  fs::permissions("files/target", fs::perms::owner_write, fs::perm_options::add);
  fs::remove("files/target");
  // Writing inside files/target turns that name into a folder, and one that is not empty, so
  // nothing could replace it unnoticed.
  ScratchFolder::Write("files/target/inside", {7});
  EXPECT_FALSE(WriteAtomically("files/target", kNewBytes));
  EXPECT_EQ(std::set<std::string>{"inside"}, Entries("files/target"));
  EXPECT_EQ(std::set<std::string>{"target"}, Entries("files"));
}

// AtomicFileBatch: what is added is put in place at Commit only, each file
// whole, and nothing that is not put in place is left behind.
struct BatchFile {
  const char* path;
  std::vector<uint8_t> bytes;
};

bool AddAll(platform::AtomicFileBatch& batch, const std::vector<BatchFile>& files) {
  bool ok = true;
  for (const BatchFile& file : files) {
    // Add stands before ok in the condition, so that every file is added even after one has
    // failed; the other way round the first failure would end the adding.
    ok = batch.Add(file.path, file.bytes.data(), file.bytes.size()) && ok;
  }
  return ok;
}

TEST(AtomicFileBatch, PutsEveryFileInPlaceAtCommitAndNotBefore) {
  ScratchFolder scratch;
  fs::create_directory("files");
  ScratchFolder::Write("other/old", std::vector<uint8_t>(5000, 'o'));
  const fs::perms chosen = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions("other/old", chosen);
  // The files lie in two folders, and the last goes back to the first folder, so Add has to find
  // the handle it already holds for files instead of opening another.
  const std::vector<BatchFile> files = {
      {"files/a", kNewBytes},
      {"files/empty", {}},
      {"other/old", std::vector<uint8_t>(3 << 20, 0xA5)},
      {"files/b", {1, 2, 3}},
  };
  platform::AtomicFileBatch batch;
  ASSERT_TRUE(AddAll(batch, files));
  EXPECT_EQ(4u, batch.size());
  // Added, not yet in place: the old file is unchanged, the new ones are
  // not there under their names.
  EXPECT_EQ(std::vector<uint8_t>(5000, 'o'), ScratchFolder::Read("other/old"));
  // The folder already holds the temporary files at this point, so only the final names are looked
  // for and not an exact listing.
  for (const char* name : {"a", "empty", "b"}) EXPECT_EQ(0u, Entries("files").count(name)) << name;

  // Commit returns how many files were renamed into place, not merely success, so a caller can
  // tell where a batch stopped.
  EXPECT_EQ(4u, batch.Commit());
  EXPECT_EQ(0u, batch.size());
  for (const BatchFile& file : files)
    EXPECT_EQ(file.bytes, ScratchFolder::Read(file.path)) << file.path;
  EXPECT_EQ((std::set<std::string>{"a", "b", "empty"}), Entries("files"));
  EXPECT_EQ(std::set<std::string>{"old"}, Entries("other"));
#ifndef _WIN32
  EXPECT_EQ(chosen, fs::status("other/old").permissions());
#endif
  // A second commit has nothing to do.
  EXPECT_EQ(0u, batch.Commit());
}

TEST(AtomicFileBatch, LeavesNothingOfABatchNeverCommitted) {
  ScratchFolder scratch;
  ScratchFolder::Write("files/old", std::vector<uint8_t>(100, 'o'));
  {
    // The inner block ends the batch's life before the checks: its destructor unlinks the
    // temporary files of whatever is still pending.
    platform::AtomicFileBatch batch;
    ASSERT_TRUE(AddAll(batch, {{"files/new", kNewBytes}, {"files/old", kNewBytes}}));
  }
  EXPECT_EQ(std::vector<uint8_t>(100, 'o'), ScratchFolder::Read("files/old"));
  EXPECT_EQ(std::set<std::string>{"old"}, Entries("files"));
}

TEST(AtomicFileBatch, RefusesWhatItMayNotReplaceAndKeepsTheRest) {
  // Each case lays out files/c so that it cannot be written; a and b,
  // added before it, are still put in place, and c's temporary file is gone.
  struct Case {
    const char* what;
    const char* path;
    // A function and not a finished layout, because the cases are built before the scratch folder
    // of their round exists.
    std::function<void()> lay_out;
  };
  const Case cases[] = {
      {"a read-only file", "files/c",
       [] {
         ScratchFolder::Write("files/c", {'o'});
         fs::permissions("files/c", fs::perms::owner_read | fs::perms::group_read);
       }},
      {"a folder", "files/c", [] { ScratchFolder::Write("files/c/inside", {'o'}); }},
      {"a missing folder", "files/missing/c", [] {}},
      {"a folder under a file", "files/plain/c",
       [] { ScratchFolder::Write("files/plain", {'o'}); }},
#ifndef _WIN32
      {"a FIFO", "files/c", [] { ASSERT_EQ(0, ::mkfifo("files/c", 0666)); }},
      {"a link to a read-only file", "files/c",
       [] {
         ScratchFolder::Write("files/real", {'o'});
         fs::permissions("files/real", fs::perms::owner_read);
         fs::create_symlink("real", "files/c");
       }},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round gets a folder of its own, since the cases put entries of different kinds under
    // the same names.
    ScratchFolder scratch;
    fs::create_directory("files");
    c.lay_out();
    // Taken after the layout and before the first Add, so that the expected listing is exactly
    // this set with a and b added.
    const std::set<std::string> before = Entries("files");
    platform::AtomicFileBatch batch;
    ASSERT_TRUE(AddAll(batch, {{"files/a", kNewBytes}, {"files/b", {9}}}));
    // Existing entries are refused by the read-only check, which for a link looks at the file it
    // names. Under a missing folder or a plain file the temporary file cannot be created. Either
    // way nothing is pending for c, and the two files before it are untouched.
    EXPECT_FALSE(batch.Add(c.path, kNewBytes.data(), kNewBytes.size()));
    EXPECT_EQ(2u, batch.size());
    EXPECT_EQ(2u, batch.Commit());
    std::set<std::string> expected = before;
    expected.insert({"a", "b"});
    EXPECT_EQ(expected, Entries("files"));
    EXPECT_EQ(kNewBytes, ScratchFolder::Read("files/a"));
    EXPECT_EQ(std::vector<uint8_t>{9}, ScratchFolder::Read("files/b"));
    // is_regular_file follows links, so for the link case this reads files/real through files/c.
    // The FIFO must be left out here, because reading it without a writer would block.
    if (fs::is_regular_file("files/c")) {
      EXPECT_EQ(std::vector<uint8_t>{'o'}, ScratchFolder::Read("files/c"));
    }
    for (const char* folder : {"files/c", "files/missing"}) {
      if (fs::is_directory(folder)) {
        EXPECT_EQ(std::set<std::string>{"inside"}, Entries(folder));
      }
    }
  }
}

TEST(AtomicFileBatch, StopsAtAFileThatCannotBePutInPlace) {
  // files/b becomes a folder after it was added: its rename fails, a stays
  // in place, and neither b nor c after it leaves a file behind.
  ScratchFolder scratch;
  fs::create_directory("files");
  platform::AtomicFileBatch batch;
  ASSERT_TRUE(AddAll(batch, {{"files/a", kNewBytes}, {"files/b", kNewBytes}, {"files/c", {1}}}));
  // The folder appears only after Add has seen the name as free, so the conflict first shows in
  // Commit. There a is renamed, b fails at index 1, the temporary files of b and c are unlinked,
  // and 1 is returned.
  ScratchFolder::Write("files/b/inside", {7});
  EXPECT_EQ(1u, batch.Commit());
  EXPECT_EQ(kNewBytes, ScratchFolder::Read("files/a"));
  EXPECT_EQ((std::set<std::string>{"a", "b"}), Entries("files"));
  EXPECT_EQ(std::set<std::string>{"inside"}, Entries("files/b"));
  EXPECT_EQ(0u, batch.size());
}

TEST(AtomicFileBatch, LeavesNoPartOfAFileThatDoesNotFit) {
#ifdef _WIN32
  GTEST_SKIP() << "no file-size limit to stand for a full disk";
#else
  // A file-size limit stands for a full disk: c is cut short in writing.
  ScratchFolder scratch;
  ScratchFolder::Write("files/c", {'o'});
  platform::AtomicFileBatch batch;
  ASSERT_TRUE(AddAll(batch, {{"files/a", kNewBytes}}));
  struct rlimit saved;
  ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved));
  // Only the soft limit in this copy is lowered. The hard limit stays, so the process may raise
  // the soft one again without special rights.
  struct rlimit limit = saved;
  // Of the 10000 bytes the first 4096 can be written; the next write fails, WriteAll returns
  // false, and Add unlinks the partial temporary file.
  limit.rlim_cur = 4096;
  // By default SIGXFSZ ends the process. While it is ignored, the write over the limit returns an
  // error that Add can handle.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limit));
  const std::vector<uint8_t> large(10000, 0xA5);
  // The result is only stored here and checked after the limit is lifted: a failed assertion would
  // leave the test at once, with the limit still on for the tests after it and their output.
  const bool added = batch.Add("files/c", large.data(), large.size());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(added);
  EXPECT_EQ(1u, batch.Commit());
  EXPECT_EQ((std::set<std::string>{"a", "c"}), Entries("files"));
  EXPECT_EQ(std::vector<uint8_t>{'o'}, ScratchFolder::Read("files/c"));
#endif
}

TEST(AtomicFileBatch, WritesALinkedFileWhereItLies) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need rights that a Windows user seldom has";
#else
  ScratchFolder scratch;
  ScratchFolder::Write("store/real", std::vector<uint8_t>(10, 'o'));
  fs::create_directory("files");
  // The target is given from the folder files, where the link lies, so it starts with a step up.
  fs::create_symlink("../store/real", "files/link");
  platform::AtomicFileBatch batch;
  ASSERT_TRUE(AddAll(batch, {{"files/link", kNewBytes}, {"files/plain", {5}}}));
  EXPECT_EQ(2u, batch.Commit());
  EXPECT_TRUE(fs::is_symlink("files/link"));
  EXPECT_EQ(kNewBytes, ScratchFolder::Read("store/real"));
  EXPECT_EQ((std::set<std::string>{"link", "plain"}), Entries("files"));
  // The temporary file was made in store, beside the real file, and the rename must have used it
  // up.
  EXPECT_EQ(std::set<std::string>{"real"}, Entries("store"));
#endif
}

TEST(Platform, AProgramsOwnFileIsNeverReachedThroughALink) {
  ScratchFolder scratch;
  ScratchFolder::Write("store/target", std::vector<uint8_t>(10, 'o'));
  fs::create_directory("store/folder");
  fs::create_directory("files");
  // A link to a file elsewhere, one whose target is gone, one to a folder.
  const struct {
    const char* link;
    const char* target;
    // Windows tells links to folders from links to files when they are made, so the two need
    // different calls below.
    bool folder;
  } links[] = {
      {"files/to-file", "../store/target", false},
      {"files/dangling", "../store/gone", false},
      {"files/to-folder", "../store/folder", true},
  };
  for (const auto& c : links) {
    std::error_code error;
    if (c.folder) {
      fs::create_directory_symlink(c.target, c.link, error);
    } else {
      fs::create_symlink(c.target, c.link, error);
    }
    if (error) GTEST_SKIP() << "no symbolic link can be made here: " << error.message();
  }
  for (const auto& c : links) {
    EXPECT_TRUE(platform::IsLink(c.link)) << c.link;
    // WriteOwnFileAtomically looks at the entry with lstat, so a link counts as no plain file and
    // is refused before a temporary file is made. Renaming and removing use the same kind of
    // check, and the link itself stays as well.
    EXPECT_FALSE(platform::WriteOwnFileAtomically(c.link, kNewBytes.data(), kNewBytes.size()))
        << c.link;
    EXPECT_FALSE(platform::RenameOwnFile(c.link, "files/moved")) << c.link;
    EXPECT_FALSE(platform::RemoveOwnFile(c.link)) << c.link;
    EXPECT_TRUE(fs::is_symlink(c.link)) << c.link;
  }
  // Nothing written, moved or removed where the links point.
  EXPECT_EQ(std::vector<uint8_t>(10, 'o'), ScratchFolder::Read("store/target"));
  // Following the dangling link would have created store/gone, which would show up in this
  // listing.
  EXPECT_EQ((std::set<std::string>{"folder", "target"}), Entries("store"));
  EXPECT_TRUE(Entries("store/folder").empty());
  EXPECT_EQ((std::set<std::string>{"dangling", "to-file", "to-folder"}), Entries("files"));

  // A plain file of the program's own is written, renamed and removed.
  ASSERT_TRUE(platform::WriteOwnFileAtomically("files/own", kNewBytes.data(), kNewBytes.size()));
  EXPECT_FALSE(platform::IsLink("files/own"));
  // The second write goes over an existing file and is shorter: 3 bytes over 8. Reading back
  // exactly three shows that nothing of the old content remains.
  ASSERT_TRUE(platform::WriteOwnFileAtomically("files/own", kNewBytes.data(), 3));
  EXPECT_EQ(std::vector<uint8_t>(kNewBytes.begin(), kNewBytes.begin() + 3),
            ScratchFolder::Read("files/own"));
  // A plain POSIX rename would silently replace an existing entry, so RenameOwnFile first requires
  // that nothing, not even a link, has the new name.
  EXPECT_FALSE(platform::RenameOwnFile("files/own", "files/to-file"));  // taken
  ASSERT_TRUE(platform::RenameOwnFile("files/own", "files/moved"));
  EXPECT_TRUE(platform::RemoveOwnFile("files/moved"));
  EXPECT_TRUE(platform::RemoveOwnFile("files/moved"));  // nothing there: nothing to do
  EXPECT_EQ((std::set<std::string>{"dangling", "to-file", "to-folder"}), Entries("files"));
}

TEST(Platform, WritesNothingIntoAMissingFolder) {
  ScratchFolder scratch;
  fs::create_directory("files");
  // Opening with O_CREAT makes a file but no folders, so no temporary file comes into being. The
  // error is not that of a taken name, so no further names are tried.
  EXPECT_FALSE(WriteAtomically("files/missing/target", kNewBytes));
  EXPECT_TRUE(Entries("files").empty());
}

TEST(Platform, AFileOnStandardInputIsNoConsole) {
  // The scratch folder puts an empty file on standard input; the console
  // itself is seen by mugconvert's end-to-end tests, through a terminal.
  ScratchFolder scratch;
  // The POSIX form asks isatty, which says yes for a terminal and no for a plain file such as this
  // one.
  EXPECT_FALSE(platform::StandardInputIsConsole());
}

}  // namespace
