#include "converter/convert_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <thread>
#include <utility>

#include "companion/text.h"
#include "facefiles/face_files.h"
#include "picture/face_settings.h"
#include "platform/platform.h"

companion::ParseResult ParseConvertOptions(const std::vector<std::string>& arguments,
                                           const std::string& executable_folder,
                                           ConvertOptions* options) {
  const auto app = companion::MakeApp({
      "mugconvert",
      "mugconvert [options] PICTURE|FOLDER...",
      "Turns pictures (PNG, JPEG, BMP) into face bitmaps NNNN.bmp that mugimport takes.\n"
      "A picture's face number is the last number in its file name (photo 42.jpg is\n"
      "face 42) unless --face gives it; a folder stands for every PNG, JPEG and BMP\n"
      "file in it. With --face N, several pictures become faces N, N+1, ... in the\n"
      "order of their names, as the studio orders pictures dropped on its grid\n"
      "(a9.png before a10.png); the numbers in their names do not count then.",
      "Relative paths are taken from the folder mugconvert is started in.\n"
      "The exit status is 0 on success, 1 when a picture failed, 2 for a wrong command line.",
  });
  ConvertOptions parsed;
  std::string face;
  app->add_option("PICTURE|FOLDER", parsed.inputs, "pictures, and folders of pictures, to convert")
      ->type_name("")
      ->required()
      ->check(companion::NonEmptyPath());
  app->add_option("--face", face,
                  "the face number (1 to 783) of the picture; of several, the\n"
                  "face of the first by name, the others after it (up to 783)")
      ->type_name("N")
      ->check(CLI::Validator(
          [](std::string& value) {
            int64_t number = 0;
            return companion::WholeNumber(value, &number) && number >= 1 && number <= kFaceCount
                       ? std::string()
                       : "\"" + value + "\" is no face number (1 to 783)";
          },
          ""));
  // The face's settings, each an option of its name: its text is kept as
  // given, checked by the table's own parse, and set once all are parsed.
  const std::vector<FaceSetting>& table = FaceSettingTable();
  std::vector<std::string> texts(table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const FaceSetting& setting = table[i];
    app->add_option("--" + std::string(setting.name), texts[i], setting.help)
        ->type_name(setting.value_name)
        ->check(CLI::Validator(
            [&setting](std::string& value) {
              FaceSettings unused;
              std::string error;
              return setting.parse(value, &unused, &error) ? std::string() : error;
            },
            ""));
  }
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
  if (!face.empty()) parsed.face = static_cast<int32_t>(std::stoi(face));
  for (std::size_t i = 0; i < table.size(); ++i) {
    std::string unused;
    if (!texts[i].empty()) table[i].parse(texts[i], &parsed.settings, &unused);
  }
  parsed.settings.fitted = !parsed.preview.empty();  // only the preview shows it
  parsed.jobs =
      jobs > 0 ? jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (parsed.out.empty()) parsed.out = platform::JoinPath(executable_folder, kFaceFolderName);
  *options = parsed;
  return result;
}
