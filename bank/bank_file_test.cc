// The bank's load rules, on files in a scratch folder.
#include "bank/bank_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "bank/result_codes.h"
#include "scratch_folder.h"

namespace {

using testscratch::ScratchFolder;

TEST(BankFile, LoadRulesByLength) {
  ScratchFolder scratch;
  struct Case {
    std::size_t length;
    int32_t result;
  };
  // Just one exact length is refused, so both its neighbours must load. Files longer than the bank
  // load as well, with the excess ignored.
  const Case cases[] = {
      {0, kResultOk},
      {1, kResultOk},
      {1920, kResultOk},
      {339853, kResultOk},
      {339854, kErrBankRefusedLength},
      {339855, kResultOk},
      {kBankSize, kResultOk},
      {kBankSize + 1, kResultOk},
      {2 * kBankSize + 5, kResultOk},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file(c.length);
    // The period of 251 does not divide the slot size of 1,920, so data shifted by a whole slot
    // would not match.
    for (std::size_t i = 0; i < c.length; ++i) file[i] = static_cast<uint8_t>(i % 251);
    ScratchFolder::Write("bank", file);
    std::vector<uint8_t> image(kBankSize, 0xFF);
    EXPECT_EQ(c.result, ReadBankFile("bank", image.data())) << c.length;
    // The same bytes taken from memory, by the same rule.
    std::vector<uint8_t> taken(kBankSize, 0xFF);
    // For length 0 the data pointer may be null; TakeBankBytes skips the copy then.
    EXPECT_EQ(c.result, TakeBankBytes(file.data(), file.size(), taken.data())) << c.length;
    // The file's bytes first, then the image's earlier fill.
    file.resize(kBankSize, 0xFF);
    // The resize above pads a short file with 0xFF and cuts a long one: length 1 becomes one file
    // byte and 1,503,359 fill bytes. The comparison covers the refused length too, as the image is
    // filled even then.
    EXPECT_TRUE(file == image) << c.length;
    EXPECT_TRUE(file == taken) << c.length;
  }
}

TEST(BankFile, FolderOrMissingFileCannotBeRead) {
  ScratchFolder scratch;
  std::filesystem::create_directory("folder");
  std::vector<uint8_t> image(kBankSize, 0xFF);
  EXPECT_EQ(kErrBankNotOpened, ReadBankFile("folder", image.data()));
  EXPECT_EQ(kErrBankNotOpened, ReadBankFile("missing", image.data()));
  // Neither failed read may have changed a byte of the image.
  EXPECT_EQ(std::vector<uint8_t>(kBankSize, 0xFF), image);
}

}  // namespace
