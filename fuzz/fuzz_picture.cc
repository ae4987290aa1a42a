// fuzz_picture: arbitrary bytes as a picture file, through the whole of the
// converter's path in memory: MakeFaceFromFile (and DecodePicture and
// MakeFace beside it), FacePixelArea, EncodeFaceBitmap. The first byte chooses the settings (fit,
// dither, background, crop); the rest is the file. Every input must keep these:
//   - a refusal, by DecodePicture or MakeFaceFromFile, comes with a reason;
//   - a decoded picture has 1 to kFuzzLimit's pixels and 4 bytes for each;
//   - MakeFaceFromFile refuses exactly the crop regions that do not lie
//     within the picture;
//   - every colour index of a face is 0 to 7;
//   - the face is made from the file as the converter makes it
//     (MakeFaceFromFile), and for a PNG or BMP file it is the face that
//     MakeFace makes of the decoded picture;
//   - a picture of 64 x 80 made only of bank colours (and of wholly
//     transparent pixels) keeps them pixel for pixel, whatever the fit and
//     the dither, with the background under the transparent ones;
//   - the face's bitmap is one that mugimport takes without a report: the
//     intake's checks of its header pass, its pixel area converts into a
//     slot without a colour-range error, and that slot gives back the same
//     pixel area and, pixel for pixel, the face's indices.
//   - one input in 64: the picture with its decodes kept (as the studio
//     holds it) gives the same face, and the region around a face found in
//     it lies inside it.
// The format parsers that the Windows form of the codecs runs before the
// system's codec sees a file, and the orientation, are checked on every
// input too:
//   - the Exif segment that a JPEG walk finds lies within the input, is the
//     same whether the walk stops at the first scan or not, and gives the
//     orientation that JpegExifOrientation gives;
//   - a PNG's IHDR is read the same with and without the chunks after it,
//     and a PNG that libpng decodes has the size the parser read.
// After most mutations a PNG input gets the right CRC in each of its chunks
// again (LLVMFuzzerCustomMutator), so that mutations get past libpng's CRC
// checks to the pictures.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/bank_importer.h"
#include "formats/exif.h"
#include "formats/jpeg_segments.h"
#include "formats/png_chunks.h"
#include "fuzz_support.h"
#include "intake/face_bitmap.h"
#include "intake/plane_codec.h"
#include "picture/face_picture.h"
#include "picture/orientation.h"
#include "picture/picture_file.h"

namespace {

/// Smaller than the converter's own limit, so that the fuzzer spends its
/// time on many inputs rather than on a few large pictures: 1,024 pixels a
/// side, 262,144 pixels in all (1 MB of RGBA).
constexpr PixelLimit kFuzzLimit{1024, 262'144};

uint32_t ReadLittleEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

/// The settings that the first byte s chooses: fit s % 3, dither s / 3 % 3
/// (diffusion, ordered, none; the search, which takes some 40 ms a face and
/// far more with the sanitizers, instead of the diffusion for an input
/// whose length is a multiple of 1024),
/// background s / 9 % 8, and by s / 72 no crop, the middle half, a region
/// that reaches one pixel past the right edge, or the top left pixel. The
/// sRGB copy of the fitted picture (FaceSettings::fitted) is not asked for,
/// as mugconvert asks for it only with --preview.
FaceSettings Settings(uint8_t s, std::size_t size, const RgbaImage& image) {
  FaceSettings settings;
  settings.fit = static_cast<FitMode>(s % 3);
  constexpr DitherMode kDithers[] = {DitherMode::kDiffusion, DitherMode::kOrdered,
                                     DitherMode::kNone};
  settings.dither = kDithers[s / 3 % 3];
  if (settings.dither == DitherMode::kDiffusion && size % 1024 == 0)
    settings.dither = DitherMode::kSearch;
  settings.background = s / 9 % 8;
  const int64_t w = image.width, h = image.height;
  switch (s / 72) {
    case 1:
      settings.crop =
          CropRect{w / 4, h / 4, std::max<int64_t>(w / 2, 1), std::max<int64_t>(h / 2, 1)};
      break;
    case 2:
      settings.crop = CropRect{w / 2, 0, w - w / 2 + 1, h};
      break;
    case 3:
      settings.crop = CropRect{0, 0, 1, 1};
      break;
    default:
      break;
  }
  return settings;
}

bool CropWithin(const FaceSettings& settings, const RgbaImage& image) {
  if (!settings.crop) return true;
  const CropRect& c = *settings.crop;
  return c.x >= 0 && c.y >= 0 && c.width > 0 && c.height > 0 && c.x + c.width <= image.width &&
         c.y + c.height <= image.height;
}

/// The checks below are not code under test: they are built without
/// coverage, whose tracing of each comparison over a face's 5,120 pixels
/// cost more than the rest of an input.
#if defined(__clang__)
#define MUG_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define MUG_NO_COVERAGE
#endif

/// The bank colour index of an RGBA pixel that is exactly one (or wholly
/// transparent: the background), or -1. (The pixel is read as one word.)
MUG_NO_COVERAGE int ExactIndex(const uint8_t* rgba, int background) {
  static constexpr auto kColours = [] {
    std::array<uint32_t, 8> colours{};
    for (int i = 0; i < 8; ++i) colours[i] = DefaultColour(i);
    return colours;
  }();
  uint8_t px[4];
  std::memcpy(px, rgba, 4);
  if (px[3] == 0) return background;
  if (px[3] != 255) return -1;
  const uint32_t rgb = static_cast<uint32_t>(px[0]) << 16 | px[1] << 8 | px[2];
  for (int i = 0; i < 8; ++i) {
    if (kColours[i] == rgb) return i;
  }
  return -1;
}

/// The pixel area that the face's indices make (bottom row first, left
/// pixel in the high nibble).
MUG_NO_COVERAGE void ExpectedPixelArea(const FacePicture& face, uint8_t area[kPixelAreaSize]) {
  for (std::size_t i = 0; i < kPixelAreaSize; ++i) {
    const std::size_t row = kFaceHeight - 1 - i / kPixelRowBytes;
    const std::size_t x = i % kPixelRowBytes * 2;
    const uint8_t* pair = &face.indices[row * kFaceWidth + x];
    area[i] = static_cast<uint8_t>(pair[0] << 4 | pair[1]);
  }
}

/// The face's bitmap as the intake sees it (ImportFace's checks, in order).
void CheckBitmap(const FacePicture& face) {
  uint8_t area[kPixelAreaSize];
  FacePixelArea(face, area);
  const std::vector<uint8_t> file = EncodeFaceBitmap(area);
  const std::size_t nread = std::min(file.size(), kBitmapHeadSize);
  FUZZ_CHECK(nread >= 26);
  FUZZ_CHECK(static_cast<int32_t>(ReadLittleEndian32(&file[18])) == kFaceWidth);
  FUZZ_CHECK(static_cast<int32_t>(ReadLittleEndian32(&file[22])) == kFaceHeight);
  const uint64_t off_bits = ReadLittleEndian32(&file[10]);
  FUZZ_CHECK(off_bits + kPixelAreaSize <= nread);
  FUZZ_CHECK(std::memcmp(&file[off_bits], area, kPixelAreaSize) == 0);

  uint8_t slot[kSlotSize];
  try {
    ConvertPixelArea(&file[off_bits], slot);
  } catch (const char*) {
    FUZZ_CHECK(!"the face's bitmap gets a colour-range report");
  }
  uint8_t back[kPixelAreaSize];
  SlotToPixelArea(slot, back);
  FUZZ_CHECK(std::memcmp(back, area, kPixelAreaSize) == 0);
  uint8_t expected[kPixelAreaSize];
  ExpectedPixelArea(face, expected);
  FUZZ_CHECK(std::memcmp(expected, area, kPixelAreaSize) == 0);
}

/// Every index is 0 to 7; a 64 x 80 picture of bank colours (and clear
/// pixels) keeps them.
MUG_NO_COVERAGE void CheckIndices(const RgbaImage& image, const FaceSettings& settings,
                                  const FacePicture& face) {
  // Eight indices a word: no bit above bit 2 in any of them.
  uint64_t bits = 0;
  for (std::size_t i = 0; i < kFacePixels; i += 8) {
    uint64_t word;
    std::memcpy(&word, &face.indices[i], 8);
    bits |= word;
  }
  FUZZ_CHECK((bits & 0xF8F8F8F8F8F8F8F8u) == 0);
  if (image.width != kFaceWidth || image.height != kFaceHeight || settings.crop) return;
  std::array<uint8_t, kFacePixels> exact;
  for (std::size_t i = 0; i < kFacePixels; ++i) {
    const int index = ExactIndex(&image.rgba[i * 4], settings.background);
    if (index < 0) return;
    exact[i] = static_cast<uint8_t>(index);
  }
  FUZZ_CHECK(std::memcmp(exact.data(), face.indices.data(), kFacePixels) == 0);
}

/// The parsers' own checks (see the top of this file).
void CheckFormats(const uint8_t* file, std::size_t size, PngHeader* png) {
  const JpegHeader whole = ReadJpegHeader(file, size);
  const JpegHeader before_scan = ReadJpegHeader(file, size, /*whole=*/false);
  FUZZ_CHECK(whole.exif == before_scan.exif && whole.exif_size == before_scan.exif_size);
  FUZZ_CHECK(before_scan.scans == 0 && whole.scans >= 0);
  if (whole.exif != nullptr) {
    FUZZ_CHECK(whole.exif >= file && whole.exif_size <= size &&
               static_cast<std::size_t>(whole.exif - file) <= size - whole.exif_size);
  }
  if (size >= 4 && file[0] == 0xFF && file[1] == 0xD8) {
    const int orientation =
        whole.exif == nullptr ? 1 : ExifOrientation(whole.exif, whole.exif_size);
    FUZZ_CHECK(orientation == JpegExifOrientation(file, size));
    FUZZ_CHECK(orientation >= 1 && orientation <= 8);
  }
  *png = ReadPngHeader(file, size);
  const PngHeader bare = ReadPngHeader(file, size, /*chunks=*/false);
  FUZZ_CHECK(bare.sized == png->sized && bare.width == png->width && bare.height == png->height);
  const double exponent = PngGammaExponent(*png);
  FUZZ_CHECK(exponent == 0 || (exponent > 0 && exponent < 1e11));
}

void Run(const uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const uint8_t choice = data[0];
  PngHeader png;
  CheckFormats(data + 1, size - 1, &png);
  // One picture for every input, as a caller that converts many pictures
  // keeps it: each decoder reuses its buffer's capacity, so that an input
  // costs no fresh allocation (under ASan, fresh pages over 128 KB).
  static RgbaImage image;
  messages::Message reason;
  if (!DecodePicture(data + 1, size - 1, kFuzzLimit, &image, &reason)) {
    FUZZ_CHECK(reason.code[0] != '\0');
    return;
  }
  FUZZ_CHECK(image.width >= 1 && image.height >= 1);
  FUZZ_CHECK(image.width <= kFuzzLimit.max_side && image.height <= kFuzzLimit.max_side);
  FUZZ_CHECK(int64_t{image.width} * image.height <= kFuzzLimit.max_pixels);
  FUZZ_CHECK(image.rgba.size() == static_cast<std::size_t>(image.width) * image.height * 4);
  if (SniffPicture(data + 1, size - 1) == PictureFormat::kPng) {
    FUZZ_CHECK(png.sized && png.width == image.width && png.height == image.height);
  }

  // The face as the converter makes it: from the file, its rows fitted as
  // they are decoded. For a PNG or BMP file (never scaled, never turned)
  // that is MakeFace of the decoded picture, the same rows through the same
  // fit; so is a one-for-one fit of any file, which the checks of exact
  // colours are about.
  const FaceSettings settings = Settings(choice, size, image);
  FacePicture face;
  reason = {};
  const bool made = MakeFaceFromFile(data + 1, size - 1, kFuzzLimit, settings, &face, &reason);
  FUZZ_CHECK(made == CropWithin(settings, image));
  if (!made) {
    FUZZ_CHECK(reason.code[0] != '\0');
    return;
  }
  CheckIndices(image, settings, face);
  CheckBitmap(face);
  // One input in 64 by length as the studio holds a picture, its decodes
  // kept: the same face; the region around a face found in it, of the
  // face's shape inside the picture; and a turned region's face.
  if (size % 64 == 7) {
    PictureFile kept(data + 1, size - 1, PictureFile::Decodes::kKept, kFuzzLimit);
    FacePicture again;
    FUZZ_CHECK(kept.Face(settings, &again, &reason));
    FUZZ_CHECK(again.indices == face.indices);
    std::optional<TurnedRegion> found;
    FUZZ_CHECK(kept.FindFaceRegion(&found, &reason));
    int64_t width = 0, height = 0;
    FUZZ_CHECK(kept.UprightSize(&width, &height, &reason));
    FUZZ_CHECK(width == image.width && height == image.height);
    if (found) {
      const CropRect& region = found->rect;
      FUZZ_CHECK(region.x >= 0 && region.y >= 0 && region.width >= 1 && region.height >= 1);
      FUZZ_CHECK(region.x + region.width <= width && region.y + region.height <= height);
      FUZZ_CHECK(found->turn >= -kMaxTurnTenths && found->turn <= kMaxTurnTenths);
    }
    // The region turned (by the input's length, -45 to 45 degrees): made
    // wherever the region itself is inside the picture, and the same face
    // streamed and from the kept decodes.
    FaceSettings turned = settings;
    turned.rotate = static_cast<int>(size % 901) - kMaxTurnTenths;
    FacePicture streamed, from_kept;
    const bool turned_made =
        MakeFaceFromFile(data + 1, size - 1, kFuzzLimit, turned, &streamed, &reason);
    FUZZ_CHECK(turned_made == CropWithin(settings, image));
    if (turned_made) {
      FUZZ_CHECK(kept.Face(turned, &from_kept, &reason));
      FUZZ_CHECK(streamed.indices == from_kept.indices);
    }
  }
  // One input in sixteen also through MakeFace, which must agree.
  if (choice % 16 == 0 && SniffPicture(data + 1, size - 1) != PictureFormat::kJpeg) {
    FacePicture decoded;
    FUZZ_CHECK(MakeFace(image, settings, &decoded, &reason));
    FUZZ_CHECK(decoded.indices == face.indices);
  }
}

/// PNG files carry a CRC in each chunk, and libpng refuses a file whose
/// critical chunks fail theirs: nearly every mutation of a PNG would end
/// there. After most mutations, each whole chunk of a PNG input gets its
/// right CRC back, so that the fuzzer reaches the decoded pictures.
uint32_t ReadBigEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

void FixPngCrcs(uint8_t* png, std::size_t size) {
  if (size < sizeof kPngSignature || !StartsLikePng(png, size)) return;
  for (std::size_t at = 8; at + 12 <= size;) {
    const uint64_t length = ReadBigEndian32(png + at);
    if (at + 12 + length > size) return;
    const uint32_t crc = PngCrc(png + at + 4, static_cast<std::size_t>(length) + 4);
    for (int i = 0; i < 4; ++i)
      png[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at += 12 + static_cast<std::size_t>(length);
  }
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(uint8_t* data, std::size_t size, std::size_t max_size);

extern "C" std::size_t LLVMFuzzerCustomMutator(uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int seed) {
  size = LLVMFuzzerMutate(data, size, max_size);
  // One mutation in eight keeps its broken CRCs, for the refusals.
  if (size > 1 && seed % 8 != 0) FixPngCrcs(data + 1, size - 1);
  return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Run(data, size);
  return 0;
}
