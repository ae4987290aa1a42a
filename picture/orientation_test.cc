#include "picture/orientation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

using platform::RgbaImage;

/// A picture whose pixels are told apart by their red value.
RgbaImage Labelled(int width, int height, const std::string& labels) {
  RgbaImage image{width, height, {}};
  for (const char c : labels) image.rgba.insert(image.rgba.end(), {uint8_t(c), 0, 0, 255});
  return image;
}

std::string Labels(const RgbaImage& image) {
  std::string labels;
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) labels += static_cast<char>(image.rgba[i]);
  return labels;
}

TEST(Orientation, TurnsEachOrientationUpright) {
  // Stored:  a b c
  //          d e f
  struct Case {
    int orientation;
    int width, height;
    const char* seen;  // rows of the upright picture, top first
  };
  const Case cases[] = {
      {1, 3, 2, "abcdef"},  // as stored
      {2, 3, 2, "cbafed"},  // mirrored left to right
      {3, 3, 2, "fedcba"},  // turned by 180 degrees
      {4, 3, 2, "defabc"},  // mirrored top to bottom
      {5, 2, 3, "adbecf"},  // transposed
      {6, 2, 3, "daebfc"},  // turned 90 degrees clockwise
      {7, 2, 3, "fcebda"},  // transversed
      {8, 2, 3, "cfbead"},  // turned 90 degrees anticlockwise
      {0, 3, 2, "abcdef"},  // not an orientation: left alone
      {9, 3, 2, "abcdef"},
  };
  for (const Case& c : cases) {
    RgbaImage image = Labelled(3, 2, "abcdef");
    ApplyOrientation(c.orientation, &image);
    EXPECT_EQ(image.width, c.width) << c.orientation;
    EXPECT_EQ(image.height, c.height) << c.orientation;
    EXPECT_EQ(Labels(image), c.seen) << c.orientation;
  }
}

void Put16(std::vector<uint8_t>& v, std::size_t at, uint32_t value, bool big) {
  v[at] = static_cast<uint8_t>(big ? value >> 8 : value);
  v[at + 1] = static_cast<uint8_t>(big ? value : value >> 8);
}

void Put32(std::vector<uint8_t>& v, std::size_t at, uint32_t value, bool big) {
  Put16(v, at, big ? value >> 16 : value & 0xFFFF, big);
  Put16(v, at + 2, big ? value & 0xFFFF : value >> 16, big);
}

// The pieces of a JPEG file's head: SOI, an APP0 segment, the APP1 Exif
// segment with its TIFF block, then the start of a scan.
struct ExifJpeg {
  bool big_endian = false;
  uint16_t orientation = 6;
  uint16_t type = 3;  // SHORT
  uint32_t count = 1;

  /// The TIFF block: header, IFD0 of two entries (another tag, then the
  /// orientation), next-IFD offset 0.
  std::vector<uint8_t> Tiff() const {
    std::vector<uint8_t> t(8 + 2 + 2 * 12 + 4, 0);
    t[0] = t[1] = big_endian ? 'M' : 'I';
    Put16(t, 2, 42, big_endian);
    Put32(t, 4, 8, big_endian);
    Put16(t, 8, 2, big_endian);
    Put16(t, 10, 0x010F, big_endian);  // Make, ASCII, pointing past the IFD
    Put16(t, 12, 2, big_endian);
    Put32(t, 14, 40, big_endian);
    Put32(t, 18, 1000, big_endian);
    Put16(t, 22, 0x0112, big_endian);
    Put16(t, 24, type, big_endian);
    Put32(t, 26, count, big_endian);
    Put16(t, 30, orientation, big_endian);
    return t;
  }

  std::vector<uint8_t> File() const { return FileWithTiff(Tiff()); }

  static std::vector<uint8_t> FileWithTiff(const std::vector<uint8_t>& tiff) {
    const std::size_t length = 2 + 6 + tiff.size();
    const uint8_t before[] = {0xFF,
                              0xD8,
                              0xFF,
                              0xE0,
                              0,
                              7,
                              'J',
                              'F',
                              'I',
                              'F',
                              0,  // SOI, APP0
                              0xFF,
                              0xE1,
                              uint8_t(length >> 8),
                              uint8_t(length),  // APP1
                              'E',
                              'x',
                              'i',
                              'f',
                              0,
                              0};
    const uint8_t after[] = {0xFF, 0xDA, 0, 2, 1, 2, 3};  // SOS
    // The whole file's size first, and each piece copied into its place.
    std::vector<uint8_t> f(sizeof before + tiff.size() + sizeof after);
    auto at = std::copy(std::begin(before), std::end(before), f.begin());
    at = std::copy(tiff.begin(), tiff.end(), at);
    std::copy(std::begin(after), std::end(after), at);
    return f;
  }
};

int Orientation(const std::vector<uint8_t>& file) {
  return JpegExifOrientation(file.data(), file.size());
}

TEST(Orientation, ReadsTheTagInBothByteOrders) {
  for (const bool big : {false, true}) {
    for (uint16_t o = 1; o <= 8; ++o) {
      ExifJpeg jpeg{.big_endian = big, .orientation = o};
      EXPECT_EQ(Orientation(jpeg.File()), o) << (big ? "MM " : "II ") << o;
    }
  }
}

TEST(Orientation, MalformedExifGivesOrientationOne) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  const ExifJpeg sound;
  cases.push_back({"value 0", ExifJpeg{.orientation = 0}.File()});
  cases.push_back({"value 9", ExifJpeg{.orientation = 9}.File()});
  cases.push_back({"type LONG", ExifJpeg{.type = 4}.File()});
  cases.push_back({"count 2", ExifJpeg{.count = 2}.File()});
  {
    std::vector<uint8_t> tiff = sound.Tiff();
    tiff[0] = 'I', tiff[1] = 'M';
    cases.push_back({"byte order IM", ExifJpeg::FileWithTiff(tiff)});
  }
  {
    std::vector<uint8_t> tiff = sound.Tiff();
    Put16(tiff, 2, 43, false);
    cases.push_back({"magic 43", ExifJpeg::FileWithTiff(tiff)});
  }
  for (const uint32_t offset : {36u, 37u, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
    std::vector<uint8_t> tiff = sound.Tiff();
    Put32(tiff, 4, offset, false);
    cases.push_back({"IFD offset past the end", ExifJpeg::FileWithTiff(tiff)});
  }
  {
    std::vector<uint8_t> tiff = sound.Tiff();
    Put16(tiff, 8, 0xFFFF, false);  // entries past the end (the tag is not among the first)
    Put16(tiff, 22, 0x0110, false);
    cases.push_back({"entry count past the end", ExifJpeg::FileWithTiff(tiff)});
  }
  {
    std::vector<uint8_t> file = sound.File();
    file[13] = 0xFF;  // APP1 length far past the end
    cases.push_back({"segment length past the end", file});
  }
  {
    std::vector<uint8_t> file = sound.File();
    file[13] = 0, file[14] = 1;  // APP1 length 1
    cases.push_back({"segment length below 2", file});
  }
  {
    std::vector<uint8_t> file = sound.File();
    file[15] = 'e';
    cases.push_back({"not Exif", file});
  }
  {
    // The Exif segment after the start of the scan is not looked at.
    std::vector<uint8_t> file = {0xFF, 0xD8, 0xFF, 0xDA, 0, 2};
    const std::vector<uint8_t> rest = sound.File();
    file.insert(file.end(), rest.begin() + 2, rest.end());
    cases.push_back({"Exif after the scan", file});
  }
  cases.push_back({"not a JPEG", {0x89, 'P', 'N', 'G'}});
  cases.push_back({"empty", {}});
  for (const Case& c : cases) EXPECT_EQ(Orientation(c.file), 1) << c.name;

  // Every shorter length: never a read past the end (the sanitizer build
  // checks), and orientation 1 until the whole Exif segment is there.
  const std::vector<uint8_t> whole = sound.File();
  const std::size_t segment_end = whole.size() - 7;
  for (std::size_t length = 0; length < whole.size(); ++length) {
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + length);
    EXPECT_EQ(Orientation(cut), length < segment_end ? 1 : 6) << length;
  }
}

}  // namespace
