#include "converter/convert_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <thread>
#include <utility>

#include "companion/text.h"
#include "facefiles/face_files.h"
#include "picture/setting_names.h"
#include "platform/platform.h"

namespace {

using companion::Lower;

// A check that the value is one of the words and a transform to the word.
template <typename Mode, std::size_t N>
CLI::Validator WordOf(const std::pair<const char*, Mode> (&words)[N]) {
  std::string list;
  for (const auto& word : words) list += (list.empty() ? "" : ", ") + std::string(word.first);
  return CLI::Validator(
      [&words, list](std::string& value) {
        for (const auto& word : words) {
          if (Lower(value) == word.first) {
            value = word.first;
            return std::string();
          }
        }
        return "\"" + value + "\" is none of " + list;
      },
      "");
}

template <typename Mode, std::size_t N>
Mode ModeOf(const std::pair<const char*, Mode> (&words)[N], const std::string& word) {
  for (const auto& entry : words) {
    if (word == entry.first) return entry.second;
  }
  return words[0].second;
}

bool WholeNumber(const std::string& text, int64_t* value) {
  if (text.empty() || text.size() > 12) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return std::from_chars(text.data(), text.data() + text.size(), *value).ec == std::errc();
}

}  // namespace

int ColourFromText(const std::string& text) {
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '7') return text[0] - '0';
  const std::string name = Lower(text);
  for (std::size_t i = 0; i < kColourNames.size(); ++i) {
    if (name == kColourNames[i]) return static_cast<int>(i);
  }
  return -1;
}

bool CropFromText(const std::string& text, CropRect* crop) {
  int64_t values[4];
  std::size_t begin = 0;
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = i < 3 ? text.find(',', begin) : text.size();
    if (comma == std::string::npos) return false;
    if (!WholeNumber(text.substr(begin, comma - begin), &values[i])) return false;
    begin = comma + 1;
  }
  if (values[2] <= 0 || values[3] <= 0) return false;
  *crop = CropRect{values[0], values[1], values[2], values[3]};
  return true;
}

bool ZoomsFromText(const std::string& text, std::vector<double>* zooms) {
  std::vector<double> values;
  std::size_t begin = 0;
  while (true) {
    const std::size_t comma = std::min(text.find(',', begin), text.size());
    const char* first = text.data() + begin;
    const char* last = text.data() + comma;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (first == last || error != std::errc() || end != last || *first == '-' ||
        !(value >= 0.5 && value <= 16.0)) {
      return false;
    }
    values.push_back(value);
    if (comma == text.size()) break;
    begin = comma + 1;
  }
  if (values.size() > 8) return false;
  *zooms = std::move(values);
  return true;
}

companion::ParseResult ParseConvertOptions(const std::vector<std::string>& arguments,
                                           const std::string& executable_folder,
                                           ConvertOptions* options) {
  const auto app = companion::MakeApp({
      "mugconvert",
      "mugconvert [options] PICTURE|FOLDER...",
      "Turns pictures (PNG, JPEG, BMP) into face bitmaps NNNN.bmp that mugimport takes.\n"
      "A picture's face number is the last number in its file name (photo 42.jpg is\n"
      "face 42) unless --face gives it; a folder stands for every PNG, JPEG and BMP\n"
      "file in it.",
      "Relative paths are taken from the folder mugconvert is started in.\n"
      "The exit status is 0 on success, 1 when a picture failed, 2 for a wrong command line.",
  });
  ConvertOptions parsed;
  std::string face, fit = "cover", dither = "search", background = "white", crop;
  app->add_option("PICTURE|FOLDER", parsed.inputs, "pictures, and folders of pictures, to convert")
      ->type_name("")
      ->required()
      ->check(companion::NonEmptyPath());
  app->add_option("--face", face, "the face number (1 to 783) of the one picture")
      ->type_name("N")
      ->check(CLI::Validator(
          [](std::string& value) {
            int64_t number = 0;
            return WholeNumber(value, &number) && number >= 1 && number <= kFaceCount
                       ? std::string()
                       : "\"" + value + "\" is no face number (1 to 783)";
          },
          ""));
  app->add_option("--fit", fit,
                  "cover (the default): fill the face, cut around the centre;\n"
                  "contain: the whole picture, the rest in the background colour;\n"
                  "stretch: to 64 x 80, the aspect not kept")
      ->type_name("MODE")
      ->check(WordOf(kFitModes));
  app->add_option("--crop", crop,
                  "cut this region out of the picture first, in its own pixels\n"
                  "(upright), e.g. 100,0,640,800")
      ->type_name("X,Y,W,H")
      ->check(CLI::Validator(
          [](std::string& value) {
            CropRect unused;
            return CropFromText(value, &unused)
                       ? std::string()
                       : "\"" + value +
                             "\" is no region X,Y,W,H (four whole numbers, W and H above 0)";
          },
          ""));
  app->add_option("--dither", dither,
                  "search (the default): the diffusion's face improved by a\n"
                  "search against a model of the eye; diffusion: error diffusion\n"
                  "in linear light; ordered: an 8 x 8 pattern; none: the nearest\n"
                  "colour")
      ->type_name("MODE")
      ->check(WordOf(kDitherModes));
  std::string view;
  app->add_option("--view", view,
                  "the sizes the search makes the face for, as zooms on a screen:\n"
                  "1 is the face's own size, 7 the studio's editor (default 1,2,3)")
      ->type_name("ZOOMS")
      ->check(CLI::Validator(
          [](std::string& value) {
            std::vector<double> unused;
            return ZoomsFromText(value, &unused)
                       ? std::string()
                       : "\"" + value + "\" is no list of zooms (1 to 8 numbers from 0.5 to 16, " +
                             "with commas between)";
          },
          ""));
  app->add_option("--background", background,
                  "the colour under transparent pixels and around a contained\n"
                  "picture: 0 to 7 or black, blue, red, magenta, green, cyan,\n"
                  "yellow, white (the default)")
      ->type_name("COLOUR")
      ->check(CLI::Validator(
          [](std::string& value) {
            return ColourFromText(value) >= 0
                       ? std::string()
                       : "\"" + value +
                             "\" is no bank colour (0 to 7, or black, blue, red, magenta, "
                             "green, cyan, yellow, white)";
          },
          ""));
  app->add_option("--out", parsed.out,
                  "the folder for the bitmaps, created when missing\n"
                  "(default: mug_3bit beside mugconvert)")
      ->type_name("DIR")
      ->check(companion::NonEmptyPath());
  app->add_option("--preview", parsed.preview,
                  "also write a PNG that shows each picture as fitted beside\n"
                  "its face, with the face number")
      ->type_name("FILE.png")
      ->check(companion::NonEmptyPath());
  app->add_flag("--force", parsed.force,
                "replace bitmaps that are already there; without it\n"
                "they are left alone");
  int jobs = 0;
  app->add_option("--jobs", jobs,
                  "how many pictures are converted at once (default: one for\n"
                  "each of the computer's cores); the output is the same")
      ->type_name("N")
      ->check(CLI::Range(1, 1024));

  const companion::ParseResult result = companion::Parse(*app, arguments);
  if (result.outcome != companion::ParseOutcome::kRun) return result;
  if (!face.empty() && parsed.inputs.size() != 1) {
    return companion::UsageError(*app, "--face names the face of one picture, and " +
                                           std::to_string(parsed.inputs.size()) + " are given");
  }
  if (!face.empty()) parsed.face = static_cast<int32_t>(std::stoi(face));
  parsed.settings.fit = ModeOf(kFitModes, fit);
  parsed.settings.dither = ModeOf(kDitherModes, dither);
  parsed.settings.background = ColourFromText(background);
  if (!view.empty()) ZoomsFromText(view, &parsed.settings.view);
  if (!crop.empty()) {
    CropRect region;
    CropFromText(crop, &region);
    parsed.settings.crop = region;
  }
  parsed.settings.fitted = !parsed.preview.empty();  // only the preview shows it
  parsed.jobs =
      jobs > 0 ? jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (parsed.out.empty()) parsed.out = platform::JoinPath(executable_folder, kFaceFolderName);
  *options = parsed;
  return result;
}
