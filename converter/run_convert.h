// One conversion run: each picture read, decoded, made into a face and
// written as the face bitmap NNNN.bmp, whole or not at all; a picture that
// fails gets one line on the error stream and the others go on. The last
// line of the output says how many faces were written, left alone and
// failed. With --face N the pictures are faces N, N + 1, ... in the order
// of their names (converter/name_order.h); when the last would be past face
// 783, the run writes nothing and prints only its reasons.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "converter/convert_options.h"

/// A picture file is read whole into memory only up to this size; no
/// picture that the decoders take (at most 100 million pixels) needs more.
inline constexpr int64_t kMaxPictureFileBytes = int64_t{1} << 30;

/// Where a run talks: out and err, and the console that it may ask a face
/// number on (in, when console is true). own_console: the run has a console
/// window of its own (platform::OwnsConsole: pictures dropped on the
/// program), where faces that exist already are replaced when the user
/// answers y to one question.
struct ConvertStreams {
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
  std::FILE* err = nullptr;
  bool console = false;
  bool own_console = false;
};

/// The pictures that the inputs stand for, in order: a file as it is given,
/// a folder as every entry in it whose name ends in .png, .jpg, .jpeg or
/// .bmp (any case), sorted by name. A folder with no such entry, or one that
/// cannot be listed, is a fault: one line "NAME: reason" in faults.
std::vector<std::string> ListPictures(const std::vector<std::string>& inputs,
                                      std::vector<std::string>* faults);

/// Reads a whole picture file. Returns false with a one-line reason for a
/// missing or unreadable file, a folder or another entry that is no plain
/// file (a pipe, a device), an empty or an oversized file.
bool ReadPictureFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason);

/// Runs the conversion as options say. Returns companion::kExitOk, or
/// kExitFailed when any picture (or the preview) failed or --face numbers
/// pictures past the bank's last face.
int RunConvert(const ConvertOptions& options, const ConvertStreams& streams);
