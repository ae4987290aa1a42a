// mugconvert's command line: the pictures and folders to convert, how each
// becomes a face, and where the bitmaps and the preview go.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "companion/command_line.h"
#include "picture/face_picture.h"

struct ConvertOptions {
  std::vector<std::string> inputs;  // pictures and folders, as given
  std::optional<int32_t> face;      // --face: the face of the one picture
  FaceSettings settings;            // --fit, --crop, --dither, --background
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
/// directory when it is empty); given paths are kept as they are. --face
/// needs exactly one picture. options is set only when the outcome is kRun.
companion::ParseResult ParseConvertOptions(const std::vector<std::string>& arguments,
                                           const std::string& executable_folder,
                                           ConvertOptions* options);

/// The bank colour named by text: its index "0" to "7", or its name (black,
/// blue, red, magenta, green, cyan, yellow, white; any case). -1 for none.
int ColourFromText(const std::string& text);

/// A crop region from "X,Y,W,H": four whole numbers, W and H above 0.
/// Returns false for anything else.
bool CropFromText(const std::string& text, CropRect* crop);

/// The zooms of --view ("1,2,3": 1 to 8 numbers from 0.5 to 16, commas
/// between, no spaces); false for any other text.
bool ZoomsFromText(const std::string& text, std::vector<double>* zooms);
