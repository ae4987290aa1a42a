#include "exporter/bank_export.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bmp_writer.h"
#include "intake/face_bitmap.h"

namespace {

TEST(BankExport, NamesBitmapsWithFourDigits) {
  const std::pair<int32_t, const char*> cases[] = {
      {1, "0001.bmp"}, {9, "0009.bmp"}, {42, "0042.bmp"}, {100, "0100.bmp"}, {783, "0783.bmp"}};
  for (const auto& [n, name] : cases) EXPECT_EQ(name, FaceBitmapName(n));
}

TEST(BankExport, WritesEachFaceAsTheBitmapOfItsSlot) {
  // Each face's slot, read pixel by pixel from the slot's layout, must be
  // the face bitmap's pixel array; no neighbour's bytes may leak in.
  std::vector<uint8_t> bank(kBankSize);
  for (std::size_t i = 0; i < bank.size(); ++i) bank[i] = static_cast<uint8_t>(i * 131 + i / 7);
  for (int32_t n : {1, 2, 391, 782, 783}) {
    const std::vector<uint8_t> file = FaceBitmapFile(bank.data(), n);
    ASSERT_EQ(kFaceBitmapSize, file.size()) << n;
    const std::vector<uint8_t> area(file.begin() + kFaceBitmapPixelOffset, file.end());
    const std::vector<uint8_t> slot(bank.begin() + SlotOffset(n),
                                    bank.begin() + SlotOffset(n) + kSlotSize);
    EXPECT_EQ(slot, testbmp::ExpectedSlot(area)) << "face " << n;
    EXPECT_EQ(EncodeFaceBitmap(area.data()), file) << "face " << n;
  }
}

}  // namespace
