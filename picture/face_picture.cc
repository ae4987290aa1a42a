#include "picture/face_picture.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "formats/jpeg_segments.h"
#include "formats/png_chunks.h"
#include "messages/message_codes.h"
#include "picture/bank_colours.h"
#include "picture/bmp_reader.h"
#include "picture/fit.h"
#include "picture/orientation.h"
#include "picture/picture_file.h"

PictureFormat SniffPicture(const uint8_t* bytes, std::size_t size) {
  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The size is tested first, so a short or empty buffer is not read past its end.
  if (size >= sizeof kPng && std::memcmp(bytes, kPng, sizeof kPng) == 0) return PictureFormat::kPng;
  if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    return PictureFormat::kJpeg;
  }
  if (LooksLikeBmp(bytes, size)) return PictureFormat::kBmp;
  return PictureFormat::kUnknown;
}

bool DecodePicture(const uint8_t* bytes, std::size_t size, const PixelLimit& limit,
                   RgbaImage* image, messages::Message* reason) {
  // The picture's buffer keeps its capacity: a caller that decodes one
  // picture after another reuses it instead of allocating each time.
  const auto empty = [image] {
    image->width = 0;
    image->height = 0;
    image->rgba.clear();
  };
  empty();
  bool ok = false;
  switch (SniffPicture(bytes, size)) {
    case PictureFormat::kUnknown:
      *reason = size == 0 ? msg::picture_empty_file() : msg::picture_unknown_format();
      return false;
    case PictureFormat::kBmp:
      ok = ReadBmp(bytes, size, limit, image, reason);
      break;
    case PictureFormat::kPng:
      ok = platform::DecodeCodecPicture(platform::CodecFormat::kPng, bytes, size, limit, image,
                                        reason);
      break;
    case PictureFormat::kJpeg:
      ok = platform::DecodeCodecPicture(platform::CodecFormat::kJpeg, bytes, size, limit, image,
                                        reason);
      if (ok) ApplyOrientation(JpegExifOrientation(bytes, size), image);
      break;
  }
  if (ok && (image->width < 1 || image->height < 1 ||
             image->rgba.size() != static_cast<std::size_t>(image->width) *
                                       static_cast<std::size_t>(image->height) * 4)) {
    *reason = msg::picture_corrupt();
    ok = false;
  }
  if (!ok) empty();
  return ok;
}

bool BackgroundIsColour(const FaceSettings& settings, messages::Message* reason) {
  if (settings.background >= 0 && settings.background <= 7) return true;
  *reason = msg::picture_background_not_colour(settings.background);
  return false;
}

int64_t FaceMemoryBytes(const uint8_t* bytes, std::size_t size, bool find_face) {
  // What finding a face holds: the grey copy (at most 800 pixels a side),
  // the face finder's image pyramids and features, and its models' share.
  constexpr int64_t kFaceFinderBytes = int64_t{16} << 20;
  int64_t width = 0, height = 0, per_pixel = 0;
  switch (SniffPicture(bytes, size)) {
    case PictureFormat::kPng: {
      const PngHeader header = ReadPngHeader(bytes, size, false);
      width = header.width, height = header.height;
      per_pixel = header.interlace == 1 ? 4 : 0;
      break;
    }
    case PictureFormat::kJpeg: {
      const JpegHeader header = ReadJpegHeader(bytes, size, false);
      width = header.width, height = header.height;
      per_pixel = header.progressive ? 6 : 0;
      break;
    }
    case PictureFormat::kBmp:
      if (!BmpSize(bytes, size, &width, &height)) width = height = 0;
      per_pixel = 4;
      break;
    case PictureFormat::kUnknown:
      return 0;
  }
  width = std::min<int64_t>(width, 1 << 20);
  height = std::min<int64_t>(height, 1 << 20);
  int64_t finder = 0;
  if (find_face) {
    // A face found is read through its turn from the picture decoded whole
    // (4 bytes a pixel), a JPEG at the smallest scale that keeps the region
    // twice the face's size: a face of 40 pixels of the grey copy's 800
    // keeps 3,200 pixels of the picture's longer side.
    int64_t decoded_width = width, decoded_height = height;
    if (SniffPicture(bytes, size) == PictureFormat::kJpeg) {
      for (int scale = 0; scale < 3 && std::max(decoded_width, decoded_height) / 2 >= 3200;
           ++scale) {
        decoded_width = (decoded_width + 1) / 2;
        decoded_height = (decoded_height + 1) / 2;
      }
    }
    finder = kFaceFinderBytes + decoded_width * decoded_height * 4;
  }
  return width * height * per_pixel + width * 64 + (int64_t{2} << 20) + finder;
}

bool FinishFace(FaceFit* fit, const FaceSettings& settings, FacePicture* face,
                messages::Message* reason) {
  if (!BackgroundIsColour(settings, reason)) return false;
  float linear[kFacePixels * 3];
  if (!fit->Finish(linear, reason)) return false;
  // The tones, then grey decided on what they give, so that saturation 0
  // makes a black and white face.
  face->tones_chosen = settings.face_tones == FaceSettings::FaceTones::kFace;
  face->tones = face->tones_chosen ? ChooseFaceTones(linear, settings.tones, settings.face_eyes,
                                                     settings.tones_given)
                                   : settings.tones;
  ApplyTones(face->tones, linear);
  const Palette palette = IsGreyFace(linear) ? Palette::kBlackAndWhite : Palette::kFull;
  if (settings.fitted) FittedSrgb(linear, face->fitted.data());
  face->dither = settings.dither.value_or(face->tones_chosen ? kFaceDither : DitherMode::kSearch);
  MapToBankColours(linear, face->dither, face->indices.data(), settings.view, palette);
  return true;
}

bool MakeFace(const RgbaImage& image, const FaceSettings& settings, FacePicture* face,
              messages::Message* reason) {
  if (image.width < 1 || image.height < 1 ||
      image.rgba.size() !=
          static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    *reason = msg::picture_empty();
    return false;
  }
  if (!BackgroundIsColour(settings, reason)) return false;
  FaceFit fit(settings, 1);
  return FeedRows(image, &fit, reason) && FinishFace(&fit, settings, face, reason);
}

bool MakeFaceFromFile(const uint8_t* bytes, std::size_t size, const PixelLimit& limit,
                      const FaceSettings& settings, FacePicture* face, messages::Message* reason,
                      const FitReduction* reduction) {
  return PictureFile(bytes, size, PictureFile::Decodes::kStream, limit)
      .Face(settings, face, reason, reduction);
}

// Face row 0 goes to the last stored row, at byte 79 * 32 = 2528. The width must be a multiple of
// 8, and a right-hand index above 15 would spill into its left neighbour's nibble.
void FacePixelArea(const FacePicture& face, uint8_t pixel_area[kPixelAreaSize]) {
  // Eight indices at a time, read as one little-endian word: the byte of
  // the pair (a, b), lanes 2j and 2j + 1, is a << 4 | b, cut to 8 bits.
  constexpr uint64_t kEven = 0x00FF00FF00FF00FFu;
  for (int y = 0; y < kFaceHeight; ++y) {
    const uint8_t* row = &face.indices[static_cast<std::size_t>(y) * kFaceWidth];
    uint8_t* out = pixel_area + static_cast<std::size_t>(kFaceHeight - 1 - y) * kPixelRowBytes;
    for (int x = 0; x < kFaceWidth; x += 8, out += 4) {
      uint64_t word = 0;
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, row + x, 8);
      } else {
        for (int i = 0; i < 8; ++i) word |= static_cast<uint64_t>(row[x + i]) << 8 * i;
      }
      // Each 16-bit lane: its pair's byte in the low 8 bits.
      uint64_t pairs = ((word & kEven) << 4 | (word >> 8 & kEven)) & kEven;
      // Closes the gaps: pair bytes at bits 0, 16, 32 and 48 move to 0, 8, 32 and 40, and the next
      // line brings the upper two down to 16 and 24.
      pairs = (pairs | pairs >> 8) & 0x0000FFFF0000FFFFu;
      const auto four = static_cast<uint32_t>(pairs | pairs >> 16);
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &four, 4);
      } else {
        for (int j = 0; j < 4; ++j) out[j] = static_cast<uint8_t>(four >> 8 * j);
      }
    }
  }
}

void ReleaseFaceScratch() { ReleaseFitScratch(); }
