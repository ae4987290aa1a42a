// FindFace on photos from dlib's examples and on pictures without a face,
// all grey PGM files made at build time (faces/make_face_pictures.cmake) in
// the folder MUG_FACE_PICTURES names, so that the Linux build and the
// Windows build under Wine scan the same pixels and must find the same
// boxes, exactly: the detector's boxes lie on its grid of cells at each
// scale, so a box that moves at all moves by a cell.
#include "faces/face_finder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "faces/pgm_file.h"

namespace {

std::string PictureFolder() {
  std::string folder = MUG_FACE_PICTURES;
#ifdef _WIN32
  // A path of the build machine, seen through Wine's drive of its root.
  if (!folder.empty() && folder[0] == '/') folder = "Z:" + folder;
#endif
  return folder;
}

/// A picture of the folder, or an empty one (and a failure).
GreyImage ReadPgm(const std::string& name) {
  GreyImage grey;
  std::string fault;
  if (!ReadPgmFile(PictureFolder() + "/" + name + ".pgm", &grey, &fault)) {
    ADD_FAILURE() << fault;
    return GreyImage{};
  }
  return grey;
}

struct PhotoCase {
  const char* picture;
  const char* what;
  FaceBox face;  // expected, exactly
};

// Each box was drawn onto its photo and looked at: brows to chin, cheek to
// cheek. On dlib's PASCAL VOC photos (two_faces, three_faces) it is also
// centred, to 2 pixels, on the face's box in dlib's own annotations
// (examples/faces/testing.xml), which draw it as large or a little smaller.
const PhotoCase kPhotos[] = {
    {"portrait", "one face, 565 x 800, found at half its size", {86.5, 275.5, 432, 432}},
    {"portrait400", "a head filling 400 x 400, found at its own size", {79, 136, 259, 259}},
    {"small_head", "a head of 90 pixels in 300 x 200, found at twice its size", {117, 77, 73, 73}},
    {"two_faces", "the larger of two (the other is 63 pixels)", {150, 45, 88, 87}},
    {"three_faces", "of two as large, the one that scores higher (left)", {123, 54, 105, 105}},
    {"group1000", "the largest of 20 (the others 73 to 126 pixels)", {732.5, 59.5, 146, 146}},
};

void ExpectBox(const std::optional<FaceBox>& found, const FaceBox& expected) {
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->x, expected.x);
  EXPECT_EQ(found->y, expected.y);
  EXPECT_EQ(found->width, expected.width);
  EXPECT_EQ(found->height, expected.height);
  EXPECT_GE(found->score, kMinFaceScore);
}

TEST(FaceFinder, LargestFaceOfEachPhoto) {
  for (const PhotoCase& photo : kPhotos) {
    SCOPED_TRACE(testing::Message() << photo.picture << ": " << photo.what);
    ExpectBox(FindFace(ReadPgm(photo.picture)), photo.face);
  }
}

TEST(FaceFinder, NoFaceNoBox) {
  GreyImage short_of_pixels;
  short_of_pixels.width = 100;
  short_of_pixels.height = 100;
  short_of_pixels.pixels.assign(100 * 99, 128);
  GreyImage flat;
  flat.width = 300;
  flat.height = 200;
  flat.pixels.assign(300 * 200, 90);
  const struct {
    const char* what;
    GreyImage grey;
  } cases[] = {
      {"ImageMagick's rose, 70 x 46", ReadPgm("rose")},
      {"a plasma cloud, 400 x 400", ReadPgm("plasma")},
      {"one grey", flat},
      {"no pixels", GreyImage{}},
      {"fewer pixels than width x height", short_of_pixels},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(FindFace(c.grey).has_value());
  }
}

// Threads that scan at once, the first of them making the detector, find
// what one thread finds.
TEST(FaceFinder, ThreadsAtOnce) {
  std::vector<GreyImage> pictures;
  for (const PhotoCase& photo : kPhotos) pictures.push_back(ReadPgm(photo.picture));
  constexpr int kThreads = 4;
  std::vector<std::vector<std::optional<FaceBox>>> found(
      kThreads, std::vector<std::optional<FaceBox>>(pictures.size()));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread starts at another picture.
      for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::size_t at = (i + static_cast<std::size_t>(t)) % pictures.size();
        found[t][at] = FindFace(pictures[at]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "thread " << t << ", " << kPhotos[i].picture);
      ExpectBox(found[t][i], kPhotos[i].face);
    }
  }
}

}  // namespace
