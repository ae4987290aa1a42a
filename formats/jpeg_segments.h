// The JPEG file's structure, read without a codec: after the SOI marker
// (FF D8), marker segments FF xx with a big-endian length that counts
// itself, standalone markers without one (TEM, RST0 to RST7, SOI), fill
// bytes FF, and after each SOS segment the entropy-coded data of its scan,
// which runs to the next marker that is neither a stuffed FF 00 nor a
// restart marker. One walk over them serves the codec forms (the size
// before any pixel is allocated, the number of scans) and the orientation
// (the Exif segment). Every read is bounds-checked.
#pragma once

#include <cstddef>
#include <cstdint>

/// Whether the bytes begin as a JPEG file does (FF D8), as far as there are
/// bytes.
bool StartsLikeJpeg(const uint8_t* bytes, std::size_t size);

/// What a walk over a JPEG file's segments finds.
struct JpegHeader {
  bool sized = false;  ///< a frame header (SOF0 to SOF15 but DHT, JPG, DAC) was read
  int64_t width = 0;   ///< the first frame header's, when sized
  int64_t height = 0;
  /// The first frame header is a progressive one (SOF2, SOF6, SOF10,
  /// SOF14), whose decoder holds every coefficient of the picture.
  bool progressive = false;
  int scans = 0;  ///< SOS segments walked over
  /// The TIFF block of the first APP1 "Exif\0\0" segment before the first
  /// scan (the payload behind those six bytes), when that segment lies
  /// whole within the file; nullptr otherwise.
  const uint8_t* exif = nullptr;
  std::size_t exif_size = 0;
};

/// Walks the segments of a JPEG file held in memory from byte 2 on (the
/// SOI marker is not checked). The walk ends where the file does, at the EOI
/// marker, where a marker should stand and does not, at a length below 2,
/// or at a frame header too short for its size; what was found up to there
/// is kept. With whole false it also ends at the first scan, which is
/// enough for the Exif segment and far quicker than walking the scans.
JpegHeader ReadJpegHeader(const uint8_t* bytes, std::size_t size, bool whole = true);
