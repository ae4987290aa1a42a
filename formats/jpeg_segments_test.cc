// The JPEG segment walk, on files put together marker by marker here.
#include "formats/jpeg_segments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Grows bytes by more's size and copies it into the new room (rather than
// insert, which GCC 12 at -O3 wrongly takes for a write past the end).
void Append(Bytes& bytes, const Bytes& more) {
  const std::size_t at = bytes.size();
  bytes.resize(at + more.size());
  std::copy(more.begin(), more.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// A marker segment: FF, the marker, its length (counting itself), the data.
Bytes Segment(uint8_t marker, const Bytes& data) {
  const std::size_t length = data.size() + 2;
  Bytes segment = {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  Append(segment, data);
  return segment;
}

// SOF0 of width x height: precision, height, width, one component.
Bytes Frame(uint16_t width, uint16_t height, uint8_t marker = 0xC0) {
  return Segment(marker,
                 {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                  static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), 1, 1, 0x11, 0});
}

Bytes Exif(const std::string& tiff) {
  Bytes data = {'E', 'x', 'i', 'f', 0, 0};
  Append(data, Bytes(tiff.begin(), tiff.end()));
  return Segment(0xE1, data);
}

// A scan: its SOS segment and entropy-coded data with a stuffed FF 00 and a
// restart marker in it, which do not end it.
Bytes Scan() {
  Bytes scan = Segment(0xDA, {1, 1, 0, 0, 63, 0});
  Append(scan, {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x56});
  return scan;
}

Bytes Jpeg(const std::vector<Bytes>& segments) {
  Bytes file = {0xFF, 0xD8};
  for (const Bytes& segment : segments) Append(file, segment);
  return file;
}

std::string ExifOf(const JpegHeader& header) {
  return header.exif == nullptr
             ? "(none)"
             : std::string(reinterpret_cast<const char*>(header.exif), header.exif_size);
}

TEST(JpegSegments, FindsTheSizeTheScansAndTheExifSegment) {
  const Bytes file = Jpeg({Segment(0xE0, {'J', 'F', 'I', 'F', 0}),
                           Exif("MM-first"),
                           Exif("MM-second"),
                           Segment(0xDB, Bytes(65, 1)),
                           Frame(640, 480),
                           Frame(9, 9, 0xC2),
                           Segment(0xC4, Bytes(20, 2)),
                           Scan(),
                           Scan(),
                           {0xFF, 0xFF, 0xD9}});
  const JpegHeader header = ReadJpegHeader(file.data(), file.size());
  EXPECT_TRUE(header.sized);
  EXPECT_EQ(640, header.width) << "the first frame header's";
  EXPECT_EQ(480, header.height);
  EXPECT_EQ(2, header.scans);
  EXPECT_EQ("MM-first", ExifOf(header));
  // Up to the first scan only: the same Exif segment, no scan walked.
  const JpegHeader before = ReadJpegHeader(file.data(), file.size(), /*whole=*/false);
  EXPECT_EQ(0, before.scans);
  EXPECT_EQ("MM-first", ExifOf(before));
}

TEST(JpegSegments, WalkStopsWhereTheStructureBreaks) {
  struct Case {
    const char* what;
    Bytes file;
    bool sized;
    int scans;
    std::string exif;
  };
  const Case cases[] = {
      {"standalone markers and fill bytes are passed over",
       Jpeg({{0xFF, 0x01, 0xFF, 0xD0, 0xFF, 0xD8, 0xFF, 0xFF}, Exif("II"), Frame(3, 4), Scan()}),
       true, 1, "II"},
      {"no marker where one should stand", Jpeg({Exif("II"), {0x00, 0x12}, Frame(3, 4)}), false, 0,
       "II"},
      {"a length below 2", Jpeg({{0xFF, 0xE0, 0x00, 0x01}, Frame(3, 4)}), false, 0, "(none)"},
      {"the end marker", Jpeg({{0xFF, 0xD9}, Frame(3, 4)}), false, 0, "(none)"},
      {"a frame header too short", Jpeg({Segment(0xC0, {8, 0, 4}), Frame(3, 4)}), false, 0,
       "(none)"},
      {"Exif behind the first scan", Jpeg({Frame(3, 4), Scan(), Exif("II")}), true, 1, "(none)"},
      {"Exif cut short",
       [] {
         Bytes file = Jpeg({Exif("II*")});
         file.pop_back();
         return file;
       }(),
       false, 0, "(none)"},
      {"APP1 of another kind", Jpeg({Segment(0xE1, {'h', 't', 't', 'p'}), Frame(3, 4)}), true, 0,
       "(none)"},
  };
  for (const Case& c : cases) {
    const JpegHeader header = ReadJpegHeader(c.file.data(), c.file.size());
    EXPECT_EQ(c.sized, header.sized) << c.what;
    EXPECT_EQ(c.scans, header.scans) << c.what;
    EXPECT_EQ(c.exif, ExifOf(header)) << c.what;
  }
}

TEST(JpegSegments, EveryShorterFileIsReadWithinItsBytes) {
  const Bytes file = Jpeg({Exif("II*"), Frame(300, 200), Scan(), Scan()});
  for (std::size_t size = 0; size <= file.size(); ++size) {
    const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
    const JpegHeader header = ReadJpegHeader(cut.data(), cut.size());
    if (header.exif != nullptr) {
      EXPECT_LE(header.exif + header.exif_size, cut.data() + cut.size()) << size << " bytes";
    }
    if (header.sized) {
      EXPECT_EQ(300, header.width) << size << " bytes";
    }
  }
  const JpegHeader whole = ReadJpegHeader(file.data(), file.size());
  EXPECT_EQ(2, whole.scans);
}

TEST(JpegSegments, TellsTheSignatureAsFarAsThereAreBytes) {
  const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF};
  EXPECT_TRUE(StartsLikeJpeg(jpeg, sizeof jpeg));
  EXPECT_TRUE(StartsLikeJpeg(jpeg, 1));
  const uint8_t other[] = {0xFF, 0xD9};
  EXPECT_FALSE(StartsLikeJpeg(other, sizeof other));
}

}  // namespace
