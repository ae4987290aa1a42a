// The PNG file's structure, read without a codec: its signature, then
// chunks of length (4 bytes, big-endian), type (4), data, CRC-32 (4).
// Only what is needed before the pixels is read: the IHDR chunk, which must
// come first, and the gamma chunks (gAMA, sRGB) before the first IDAT.
// Every read is bounds-checked; no input makes these read past its end.
#pragma once

#include <cstddef>
#include <cstdint>

/// 89 "PNG" CR LF 1A LF.
inline constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

/// Whether the bytes begin as a PNG file does, as far as there are bytes:
/// a file shorter than the signature is one cut short, not one of another
/// kind.
bool StartsLikePng(const uint8_t* bytes, std::size_t size);

/// The CRC-32 of PNG chunks (ISO 3309), over a chunk's type and data.
uint32_t PngCrc(const uint8_t* bytes, std::size_t size);

/// What the chunks before a PNG file's pixels say.
struct PngHeader {
  bool sized = false;  ///< a sound IHDR chunk (length 13, right CRC) came first
  int64_t width = 0;   ///< IHDR's, when sized
  int64_t height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  int interlace = 0;   ///< IHDR's interlace method: 1 is Adam7
  uint32_t gamma = 0;  ///< a sound gAMA chunk's value, 100000 times the file's gamma; 0: none
  bool srgb = false;   ///< a sound sRGB chunk came before the pixels
};

/// Reads the IHDR chunk of a PNG file held in memory (its signature is not
/// checked) and, when `chunks` is set, the gAMA and sRGB chunks that come
/// after it and before the first IDAT; a chunk with a wrong CRC, or one cut
/// short, is no chunk (the walk ends at the first one cut short).
PngHeader ReadPngHeader(const uint8_t* bytes, std::size_t size, bool chunks = true);

/// The exponent that takes the file's samples to sRGB as libpng does with
/// its screen gamma of 2.2, for a file whose gAMA chunk (and no sRGB chunk)
/// says that they differ from sRGB by more than libpng's threshold; 0 when
/// they do not (no gAMA, an sRGB chunk, or a gamma near 1 / 2.2).
double PngGammaExponent(const PngHeader& header);
