// mugconvert's command line: the pictures and folders to convert, how each
// becomes a face, and where the bitmaps and the preview go.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "companion/command_line.h"
#include "picture/face_settings.h"

struct ConvertOptions {
  std::vector<std::string> inputs;  // pictures and folders, as given
  std::optional<int32_t> face;      // --face: the face of the first picture by name
  FaceSettings settings;            // --fit, --crop, ... (picture/face_settings.h)
  std::string out;                  // the folder of face bitmaps, created when missing
  std::string preview;              // --preview: a PNG file; empty: none
  bool force = false;               // replace bitmaps that are already there
  int jobs = 1;                     // --jobs: pictures converted at once (default: the cores)
  /// Names on the command line that no path can hold (platform::
  /// CommandLineArguments), each a failed picture of the run.
  std::vector<std::string> refused_names;
};

/// Parses the arguments that follow the program's name (see
/// companion::Parse for --help, --version and errors). Without --out the
/// bitmaps go to the folder mug_3bit in executable_folder (in the working
/// directory when it is empty); given paths are kept as they are. options
/// is set only when the outcome is kRun.
companion::ParseResult ParseConvertOptions(const std::vector<std::string>& arguments,
                                           const std::string& executable_folder,
                                           ConvertOptions* options);
