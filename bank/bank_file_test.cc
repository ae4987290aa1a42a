// The bank's load rules, on files in a scratch folder.
#include "bank/bank_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "bank/result_codes.h"
#include "bank_lengths.h"
#include "scratch_folder.h"

namespace {

using testscratch::ScratchFolder;

TEST(BankFile, LoadRulesByLength) {
  ScratchFolder scratch;
  for (const std::size_t length : testbank::kBankLengths) {
    const int32_t result = length == testbank::kRefusedLength ? kErrBankRefusedLength : kResultOk;
    std::vector<uint8_t> file(length);
    for (std::size_t i = 0; i < length; ++i) file[i] = static_cast<uint8_t>(i % 251);
    ScratchFolder::Write("bank", file);
    std::vector<uint8_t> image(kBankSize, 0xFF);
    EXPECT_EQ(result, ReadBankFile("bank", image.data())) << length;
    // The same bytes taken from memory, by the same rule.
    std::vector<uint8_t> taken(kBankSize, 0xFF);
    EXPECT_EQ(result, TakeBankBytes(file.data(), file.size(), taken.data())) << length;
    // The file's bytes first, then the image's earlier fill.
    file.resize(kBankSize, 0xFF);
    EXPECT_TRUE(file == image) << length;
    EXPECT_TRUE(file == taken) << length;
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
