/*
 * Checks the names made for face numbers, and the numbers read back from a folder that also holds
 * near misses.
 */
#include "facefiles/face_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "scratch_folder.h"

namespace {

TEST(FaceFiles, NamesBitmapsWithFourDigits) {
  const std::pair<int32_t, const char*> cases[] = {
      {1, "0001.bmp"}, {9, "0009.bmp"}, {42, "0042.bmp"}, {100, "0100.bmp"}, {783, "0783.bmp"}};
  for (const auto& [n, name] : cases) {
    EXPECT_EQ(name, FaceBitmapName(n));
    EXPECT_EQ(name, FaceBitmapPath("", n)) << "no folder: the name alone";
  }
}

TEST(FaceFiles, ListsTheFacesWhoseBitmapNamesStandInTheFolder) {
  testscratch::ScratchFolder scratch;
  ASSERT_TRUE(MakeFaceFolder("faces/mug_3bit"));
  // Only the first three count: 0000 and 0784 lie outside 1 to 783, and the others differ in
  // length, case, digits or ending. 0783 is made first, yet must come last in the sorted result.
  for (const char* name : {"0783.bmp", "0001.bmp", "0042.bmp", "0000.bmp", "0784.bmp", "42.bmp",
                           "0042.BMP", "0007.bmp.tmp", "x042.bmp", "0100.png"}) {
    std::ofstream(std::filesystem::path("faces/mug_3bit") / name) << "x";
  }
  // A folder of such a name counts too: what an entry holds is not looked at.
  std::filesystem::create_directory("faces/mug_3bit/0005.bmp");
  // The 99 must be gone afterwards: the list is replaced, not added to.
  std::vector<int32_t> faces = {99};
  ASSERT_TRUE(ListFaceBitmaps("faces/mug_3bit", &faces));
  EXPECT_EQ((std::vector<int32_t>{1, 5, 42, 783}), faces);
  EXPECT_FALSE(ListFaceBitmaps("faces/missing", &faces));
}

}  // namespace
