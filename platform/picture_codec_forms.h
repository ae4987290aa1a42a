// What each form of the picture codecs defines (picture_codec_posix.cc,
// picture_codec_win32.cc), behind the checks that picture_codec.cc makes
// the same for both before a codec sees the bytes. For those three files
// alone; everybody else includes platform/picture_codec.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "platform/picture_codec.h"

namespace platform::codec_form {

/// A progressive JPEG file may hold any number of scans, and each one costs
/// a pass over the whole picture however few bytes it has; real encoders
/// write a dozen or so. More than this many is refused, so that a small
/// hostile file cannot keep the decoder busy for minutes.
inline constexpr int kMaxJpegScans = 100;

/// The reasons the forms give in their own words' place, the same on both:
/// messages of the catalogue (messages/messages.h), worded where shown.
messages::Message CorruptFile(CodecFormat format);  // "truncated or corrupt PNG file"
messages::Message TooManyScans();  // "progressive JPEG file with more than 100 scans"
messages::Message NoMemoryFor(int64_t width,
                              int64_t height);  // "not enough memory for a picture of ..."
messages::Message NoMemoryToDecode(
    CodecFormat format);                 // "not enough memory to decode the JPEG file"
messages::Message UnknownColourSpace();  // "JPEG file in an unknown colour space"
messages::Message NoImagingComponent();  // "the Windows Imaging Component is missing"

/// DecodeCodecRows once the shared checks have passed: the file is not
/// empty and begins as its format's signature does, as far as it goes.
bool DecodeRows(CodecFormat format, const uint8_t* bytes, std::size_t size, const PixelLimit& limit,
                RowSink* sink, messages::Message* reason);

/// EncodeIndexedPng once IsEncodableIndexed has passed.
std::vector<uint8_t> EncodeIndexed(int32_t width, int32_t height, const uint8_t* indices,
                                   const std::vector<uint32_t>& palette);

}  // namespace platform::codec_form
