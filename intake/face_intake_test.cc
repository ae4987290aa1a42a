// The face intake on a record of its own, in a scratch folder: result codes,
// slot bounds and what a refusal leaves in the slot.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "app/bank_importer.h"
#include "bmp_writer.h"
#include "scratch_folder.h"

namespace {

using testscratch::ScratchFolder;

class FaceIntake : public ::testing::Test {
 protected:
  FaceIntake() : importer_(std::make_unique<BankImporter>("mugstore.s5")) {
    for (std::size_t i = 0; i < kBankSize; ++i)
      importer_->bankImage[i] = static_cast<uint8_t>(i * 7);
    std::memcpy(before_.data(), importer_->bankImage, kBankSize);
  }

  static void WriteBitmap(int n, const std::vector<uint8_t>& bytes) {
    char name[32];
    std::snprintf(name, sizeof name, "mug_3bit/%04d.bmp", n);
    ScratchFolder::Write(name, bytes);
  }

  /// Whether every byte outside face n's slot is as it was, and face n's
  /// slot is `slot` (or as it was, when slot is empty).
  ::testing::AssertionResult BankIs(int n, const std::vector<uint8_t>& slot = {}) const {
    for (std::size_t i = 0; i < kBankSize; ++i) {
      const bool inside = i >= SlotOffset(n) && i < SlotOffset(n) + kSlotSize;
      const uint8_t expected = inside && !slot.empty() ? slot[i - SlotOffset(n)] : before_[i];
      if (importer_->bankImage[i] != expected) {
        return ::testing::AssertionFailure()
               << "bank byte " << i << " (face " << i / kSlotSize + 1 << ") differs";
      }
    }
    return ::testing::AssertionSuccess();
  }

  ScratchFolder scratch_;
  std::unique_ptr<BankImporter> importer_;
  std::vector<uint8_t> before_ = std::vector<uint8_t>(kBankSize);
};

TEST_F(FaceIntake, FaceNumbersOutsideTheBankTouchNothing) {
  // Face 0's bitmap would be mug_3bit/0000.bmp: it exists, yet is not read.
  WriteBitmap(0, testbmp::Write(testbmp::Bitmap{}));
  std::strcpy(importer_->bitmapPath, "untouched");
  for (int32_t n : {0, -1, 784, INT_MIN, INT_MAX}) {
    EXPECT_EQ(kErrFaceNumberOutOfRange, importer_->ImportFace(n)) << n;
    EXPECT_STREQ("untouched", importer_->bitmapPath) << n;
  }
  EXPECT_TRUE(BankIs(1));
}

TEST_F(FaceIntake, ConversionWritesOnlyTheFacesOwnSlot) {
  for (int n : {1, 2, 392, 782, 783}) {
    const std::vector<uint8_t> area = testbmp::RandomArea(static_cast<uint32_t>(n));
    std::memcpy(importer_->pixelArea, area.data(), kPixelAreaSize);
    EXPECT_EQ(0, importer_->ConvertFace(n));
    EXPECT_TRUE(BankIs(n, testbmp::ExpectedSlot(area))) << "face " << n;
    std::memcpy(importer_->bankImage + SlotOffset(n), before_.data() + SlotOffset(n), kSlotSize);
  }
}

TEST_F(FaceIntake, ResultsAndWhatTheyLeaveInTheSlot) {
  testbmp::Bitmap sound;
  sound.pixels = testbmp::RandomArea(9);
  testbmp::Bitmap narrow = sound;
  narrow.width = 63;
  testbmp::Bitmap bad_colour = sound;
  bad_colour.pixels[1234] = 0x7F;
  testbmp::Bitmap truncated = sound;
  truncated.file_size = 118 + 2559;
  struct Case {
    const char* what;
    bool write;
    std::vector<uint8_t> file;
    int32_t result;
    bool converted;
  };
  const Case cases[] = {
      {"missing", false, {}, kErrBitmapNotOpened, false},
      {"sound", true, testbmp::Write(sound), kResultOk, true},
      {"wrong width", true, testbmp::Write(narrow), kErrWrongWidthHeight, false},
      {"colour above 7", true, testbmp::Write(bad_colour), kResultOk, false},
      {"pixel array cut short", true, testbmp::Write(truncated), kErrBrokenBitmap, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all("mug_3bit");
    if (c.write) WriteBitmap(500, c.file);
    EXPECT_EQ(c.result, importer_->ImportFace(500)) << c.what;
    EXPECT_TRUE(
        BankIs(500, c.converted ? testbmp::ExpectedSlot(sound.pixels) : std::vector<uint8_t>{}))
        << c.what;
    std::memcpy(importer_->bankImage, before_.data(), kBankSize);
  }
}

TEST_F(FaceIntake, ShortFileNeverReusesTheBytesOfTheBitmapBefore) {
  testbmp::Bitmap sound;
  sound.pixels = testbmp::RandomArea(4);
  const std::vector<uint8_t> file = testbmp::Write(sound);
  WriteBitmap(1, file);
  ASSERT_EQ(kResultOk, importer_->ImportFace(1));
  // Each of these is the front of the same sound bitmap; the rest of it
  // still stands in bitmapHead from face 1.
  for (std::size_t length : {std::size_t{0}, std::size_t{10}, std::size_t{25}, std::size_t{26},
                             std::size_t{118}, file.size() - 1}) {
    WriteBitmap(2, std::vector<uint8_t>(file.begin(), file.begin() + length));
    EXPECT_EQ(kErrBrokenBitmap, importer_->ImportFace(2)) << length << " bytes";
    EXPECT_EQ(length, importer_->bitmapHeadLength);
  }
}

}  // namespace
