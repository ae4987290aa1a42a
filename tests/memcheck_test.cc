// valgrind's memcheck over one full run of the built program: 783 sound
// bitmaps into a full bank. Any error, and any block definitely or
// indirectly lost, fails the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "tool_folder.h"

namespace {

// Builds a bank and 783 bitmaps, works out the bank they must produce, then runs the tool once
// under valgrind and checks status, console and bank.
TEST(Memcheck, FullImportRun) {
#ifdef MUG_TOOL_SANITIZED
  GTEST_SKIP() << "the program is built with sanitizers, which valgrind cannot run";
#endif
  if (std::system("valgrind --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "valgrind is not installed";
  }
  testtool::ToolFolder folder(MUG_DEFAULT_TOOL);
  if (folder.under_emulator()) GTEST_SKIP() << "valgrind checks native programs only";

  constexpr std::size_t kSlot = 1920;
  std::vector<uint8_t> bank(783 * kSlot);
  // The i / 977 term shifts the pattern, which would otherwise repeat every 256 bytes: byte 977
  // becomes 80, not 79.
  for (std::size_t i = 0; i < bank.size(); ++i) bank[i] = static_cast<uint8_t>(i * 31 + i / 977);
  folder.WriteBank(bank);
  std::vector<uint8_t> expected;
  for (int n = 1; n <= 783; ++n) {
    testbmp::Bitmap b;
    b.pixels = testbmp::RandomArea(static_cast<uint32_t>(n) + 1000);
    folder.WriteBitmap(n, testbmp::Write(b));
    const std::vector<uint8_t> slot = testbmp::ExpectedSlot(b.pixels);
    // Slots are appended in face order, so face 2 starts at byte 1920, and none of the old bank
    // remains in what is expected.
    expected.insert(expected.end(), slot.begin(), slot.end());
  }

  const std::string log = (folder.root() / "memcheck.log").string();
  testtool::RunOptions options;
  // Without --error-exitcode valgrind passes on the program's own status, and errors would go
  // unnoticed. The log file keeps valgrind's report out of stderr, which must stay empty.
  options.wrapper =
      "valgrind --tool=memcheck --error-exitcode=99 --leak-check=full"
      " --errors-for-leak-kinds=definite,indirect --log-file=" +
      testtool::Quote(log);
  const testtool::RunResult result = folder.Run(options);
  const std::vector<uint8_t> report = testtool::ReadBytes(log);
  EXPECT_EQ(0, result.status) << std::string(report.begin(), report.end());
  EXPECT_EQ("", result.err);
  EXPECT_EQ("\n\nmugstore.s5:\n" + std::string(783, '.'), result.out);
  EXPECT_TRUE(expected == folder.ReadBank()) << "not every slot was replaced";
}

}  // namespace
