// The Exif orientation: the TIFF block of an Exif segment (after its
// "Exif\0\0"), in its byte order (II or MM), read as far as tag 0x0112 of
// its first IFD. Every offset and length is checked against the block.
#pragma once

#include <cstddef>
#include <cstdint>

/// The orientation (1 to 8) that a TIFF block holds; 1 (as stored) when it
/// has none, when any offset or length on the way to it is out of bounds,
/// or when the value is not 1 to 8.
int ExifOrientation(const uint8_t* data, std::size_t size);
