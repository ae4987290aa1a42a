// FindFace on photos from dlib's examples and python3-skimage's, and on
// pictures without a face,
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
  if (!ReadPgmFile(PictureFolder().append("/").append(name).append(".pgm"), &grey, &fault)) {
    ADD_FAILURE() << fault;
    return GreyImage{};
  }
  return grey;
}

struct PhotoCase {
  const char* picture;
  const char* what;
  FaceBox face;  // expected, exactly
  FacePoint left_eye, right_eye;
};

// Each box was drawn onto its photo and looked at: brows to chin, cheek to
// cheek; and each eye's point onto its eye, between its corners. On dlib's
// PASCAL VOC photos (two_faces, three_faces) the box is also centred, to 2
// pixels, on the face's box in dlib's own annotations
// (examples/faces/testing.xml), which draw it as large or a little smaller.
const PhotoCase kPhotos[] = {
    {"portrait", "one face, 565 x 800", {39, 286, 447, 447}, {195, 383}, {370, 398.5}},
    {"portrait400", "a head filling 400 x 400", {79, 136, 259, 259}, {137.5, 186.5}, {262, 198}},
    {"small_head", "a head of 90 pixels in 300 x 200", {117, 77, 73, 73}, {136, 96.5}, {164, 99.5}},
    {"two_faces",
     "the larger of two (the other is 63 pixels)",
     {150, 45, 88, 87},
     {176, 69.5},
     {207.5, 72}},
    {"three_faces",
     "of two as large, the one that scores higher (left), its head tilted",
     {123, 54, 105, 105},
     {155, 88},
     {191, 100}},
    {"group1000",
     "the largest of 20 (the others 73 to 126 pixels), in a picture scanned at its own size only",
     {725, 62, 151, 150},
     {779.5, 92.5},
     {838, 105.5}},
    // A box as large as her face lies on her suit's badge, but scores 0.02
    // to her face's 1.5: the clear face wins.
    {"astronaut", "python3-skimage's astronaut", {179, 83, 88, 88}, {204, 102.5}, {247, 105}},
    // Turned 12 degrees clockwise, the eye line goes from 3.3 degrees to
    // 15.2: the eye on the right sits lower still.
    {"astronaut_turned",
     "the astronaut turned 12 degrees clockwise, a weaker face",
     {146, 19, 105, 105},
     {188, 46},
     {229.5, 57}},
};

void ExpectFace(const std::optional<FoundFace>& found, const PhotoCase& photo) {
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->box.x, photo.face.x);
  EXPECT_EQ(found->box.y, photo.face.y);
  EXPECT_EQ(found->box.width, photo.face.width);
  EXPECT_EQ(found->box.height, photo.face.height);
  EXPECT_GE(found->box.score, kMinFaceScore);
  EXPECT_EQ(found->left_eye.x, photo.left_eye.x);
  EXPECT_EQ(found->left_eye.y, photo.left_eye.y);
  EXPECT_EQ(found->right_eye.x, photo.right_eye.x);
  EXPECT_EQ(found->right_eye.y, photo.right_eye.y);
}

TEST(FaceFinder, LargestFaceOfEachPhotoAndItsEyes) {
  for (const PhotoCase& photo : kPhotos) {
    SCOPED_TRACE(testing::Message() << photo.picture << ": " << photo.what);
    ExpectFace(FindFace(ReadPgm(photo.picture)), photo);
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
      {"a cat (python3-skimage's chelsea)", ReadPgm("cat")},
      {"a cup of coffee", ReadPgm("coffee")},
      {"a rocket on its launch pad", ReadPgm("rocket")},
      {"one grey", flat},
      {"no pixels", GreyImage{}},
      {"fewer pixels than width x height", short_of_pixels},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(FindFace(c.grey).has_value());
  }
}

// Threads that scan at once, the first of them reading the models, find
// what one thread finds.
TEST(FaceFinder, ThreadsAtOnce) {
  std::vector<GreyImage> pictures;
  for (const PhotoCase& photo : kPhotos) pictures.push_back(ReadPgm(photo.picture));
  constexpr int kThreads = 4;
  std::vector<std::vector<std::optional<FoundFace>>> found(
      kThreads, std::vector<std::optional<FoundFace>>(pictures.size()));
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
      ExpectFace(found[t][i], kPhotos[i]);
    }
  }
}

}  // namespace
