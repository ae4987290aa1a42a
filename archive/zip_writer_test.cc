// The ZIP writer, its archives read back by Info-ZIP's unzip (Debian's
// package unzip), which knows nothing of the writer.
#include "archive/zip_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace {

using archive::ZipEntry;
using testscratch::ScratchFolder;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(Crc32, IsZipsCrc) {
  const std::vector<uint8_t> check = Bytes("123456789");
  EXPECT_EQ(archive::Crc32(check.data(), check.size()), 0xCBF43926u);
  // With size 0 the loop never touches the pointer, so null is allowed here, and inverting the
  // starting 0 twice gives 0 again.
  EXPECT_EQ(archive::Crc32(nullptr, 0), 0u);
  const std::vector<uint8_t> fox = Bytes("The quick brown fox jumps over the lazy dog");
  EXPECT_EQ(archive::Crc32(fox.data(), fox.size()), 0x414FA339u);
  // Taken in two parts, the same CRC.
  const uint32_t front = archive::Crc32(fox.data(), 10);
  // Passing the finished CRC of the first 10 bytes works because Crc32 inverts its third argument
  // on entry, which undoes the inversion made on return.
  EXPECT_EQ(archive::Crc32(fox.data() + 10, fox.size() - 10, front), 0x414FA339u);
}

TEST(ZipWriter, TakesOnlyNamesThatUnpackInsideTheirFolder) {
  struct Case {
    const char* name;
    bool taken;
  };
  // Only a whole part between slashes counts as "." or "..", which is why "a..b" is taken. A
  // trailing slash leaves no further part to check, so the folder name passes too.
  const Case cases[] = {
      {"0001.bmp", true},
      {"mug_3bit/0001.bmp", true},
      {"mug_3bit/", true},
      {"a..b", true},
      {"", false},
      {"/0001.bmp", false},
      {"..", false},
      {"../0001.bmp", false},
      {"a/../../b", false},
      {"./a", false},
      {"a\\b", false},
      {"tab\tname", false},
      {"caf\xC3\xA9", false},
      {"del\x7F", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(archive::IsZipEntryName(c.name), c.taken) << c.name;
    // Starts non-empty, so that finding it empty after a refusal shows that WriteStoredZip cleared
    // it. The name under test comes second, behind a valid entry, so one good name must not be
    // enough.
    std::vector<uint8_t> zip = {1};
    EXPECT_EQ(archive::WriteStoredZip({{"first", Bytes("x")}, {c.name, Bytes("y")}}, &zip), c.taken)
        << c.name;
    EXPECT_EQ(zip.empty(), !c.taken) << c.name;
  }
  std::vector<uint8_t> zip;
  // The two equal names are not neighbours: the check has to cover all earlier entries, not just
  // the previous one.
  EXPECT_FALSE(archive::WriteStoredZip({{"same", {}}, {"other", {}}, {"same", {}}}, &zip));
  EXPECT_TRUE(zip.empty());
}

TEST(ZipWriter, RefusesMoreEntriesThanTheEndRecordCounts) {
  std::vector<ZipEntry> entries;
  // The names must differ, or the archive would be refused for a duplicate instead of its count.
  // 65,535 is the largest count that the end record's 16-bit fields hold; one more would wrap to
  // 0.
  for (int i = 0; i < 65535; ++i) entries.push_back({std::to_string(i), {}});
  std::vector<uint8_t> zip;
  EXPECT_TRUE(archive::WriteStoredZip(entries, &zip));
  entries.push_back({"one more", {}});
  EXPECT_FALSE(archive::WriteStoredZip(entries, &zip));
  EXPECT_TRUE(zip.empty());
}

TEST(ZipWriter, AnEmptyArchiveIsTheEndRecordAlone) {
  std::vector<uint8_t> zip;
  ASSERT_TRUE(archive::WriteStoredZip({}, &zip));
  // The end record's signature 0x06054B50, low byte first. The other 18 of its 22 bytes are zero,
  // since the counts, the directory's size and its offset are all 0.
  std::vector<uint8_t> end = {0x50, 0x4B, 0x05, 0x06};
  end.resize(22, 0);
  EXPECT_EQ(zip, end);
}

#ifdef MUG_UNZIP
/// What a command printed, and whether it ended with status 0.
struct CommandRun {
  bool ok;
  std::string output;
};

// Sends both output streams to command.out in the current folder and reads that back. Each call
// overwrites the file, so the text is copied into the result.
CommandRun RunCommand(const std::string& command) {
  const int status = std::system((command + " > command.out 2>&1").c_str());
  const std::vector<uint8_t> output = ScratchFolder::Read("command.out");
  return {status == 0, std::string(output.begin(), output.end())};
}
#endif

TEST(ZipWriter, UnzipReadsEveryFileBack) {
#ifndef MUG_UNZIP
  GTEST_SKIP() << "unzip is a program of the build machine";
#else
  const std::string kUnzip = std::string("'") + MUG_UNZIP + "'";
  ScratchFolder scratch;
  // 37 is odd, so i * 37 modulo 256 runs through all 256 values before repeating; each value
  // occurs three times, zero and line-end bytes included.
  std::vector<uint8_t> every_byte(256 * 3);
  for (std::size_t i = 0; i < every_byte.size(); ++i) {
    every_byte[i] = static_cast<uint8_t>(i * 37);
  }
  // More than 65,535 bytes, so the size needs the upper half of its 32-bit field. The shift binds
  // before the XOR, so the pattern changes from one 512-byte stretch to the next.
  std::vector<uint8_t> big(300000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i ^ i >> 9);
  const std::vector<ZipEntry> entries = {
      {"0001.bmp", every_byte},
      {"empty", {}},
      {"mug_3bit/", {}},
      {"mug_3bit/0783.bmp", big},
      {"text.txt", Bytes("line one\nline two\n")},
  };
  std::vector<uint8_t> zip;
  ASSERT_TRUE(archive::WriteStoredZip(entries, &zip));
  ScratchFolder::Write("faces.zip", zip);

  const CommandRun tested = RunCommand(kUnzip + " -tq faces.zip");
  EXPECT_TRUE(tested.ok) << tested.output;
  EXPECT_NE(tested.output.find("No errors detected"), std::string::npos) << tested.output;

  // zipinfo's listing: the names in order, each stored (version 1.0, as
  // from MS-DOS) and dated 1980-01-01 00:00.
  const CommandRun listed = RunCommand(kUnzip + " -Z faces.zip");
  ASSERT_TRUE(listed.ok) << listed.output;
  std::istringstream lines(listed.output);
  std::string line;
  std::getline(lines, line);  // "Archive:  faces.zip"
  std::getline(lines, line);
  EXPECT_EQ(line, "Zip file size: " + std::to_string(zip.size()) + " bytes, number of entries: 5");
  for (const ZipEntry& entry : entries) {
    ASSERT_TRUE(std::getline(lines, line)) << listed.output;
    const std::string size = std::to_string(entry.bytes.size());
    EXPECT_NE(line.find(" 1.0 fat "), std::string::npos) << line;
    // The spaces on both sides keep a size of 0 from matching a digit inside a larger number.
    EXPECT_NE(line.find(" " + size + " "), std::string::npos) << line;
    EXPECT_NE(line.find(" stor 80-Jan-01 00:00 " + entry.name), std::string::npos) << line;
    // The search above would also accept a longer name that begins with this one; comparing the
    // line's end rules that out.
    EXPECT_EQ(line.substr(line.size() - entry.name.size()), entry.name) << line;
  }
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line.rfind("5 files, ", 0), 0u) << line;

  for (const ZipEntry& entry : entries) {
    // A folder entry has no content to unpack. Calling back() relies on every name in the list
    // being non-empty.
    if (entry.name.back() == '/') continue;
    // With -p unzip writes just the file's bytes to standard output, so the redirected file can be
    // compared byte for byte.
    ASSERT_EQ(std::system((kUnzip + " -p faces.zip " + entry.name + " > unpacked").c_str()), 0);
    EXPECT_TRUE(ScratchFolder::Read("unpacked") == entry.bytes) << entry.name;
  }
#endif
}

}  // namespace
