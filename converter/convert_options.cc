/*
 * Turns the argument list into a ConvertOptions in stages: the message language is chosen, the
 * options are declared on a CLI11 app with their checks, and the texts that passed are converted
 * after the parse. The checks run inside companion::Parse, so the later conversions meet only
 * accepted text. The values gather in a local object that is copied out at the very end, so help,
 * version or an error leaves the caller's options as they were.
 */
#include "converter/convert_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <thread>
#include <utility>

#include "companion/text.h"
#include "facefiles/face_files.h"
#include "messages/message_codes.h"
#include "picture/face_settings.h"
#include "platform/platform.h"

companion::ParseResult ParseConvertOptions(const std::vector<std::string>& arguments,
                                           const std::string& executable_folder,
                                           ConvertOptions* options) {
  // Has to come before the first Text(), which yields finished strings: descriptions made earlier
  // would stay in the former language.
  if (const auto error = companion::ChooseLanguage("mugconvert", arguments)) return *error;
  using messages::Text;
  const auto app = companion::MakeApp({
      "mugconvert",
      "mugconvert [options] PICTURE|FOLDER...",
      Text(msg::convert_description()),
      Text(msg::cli_relative_paths("mugconvert")) + "\n" + Text(msg::convert_exit_status()),
  });
  ConvertOptions parsed;
  std::string face;
  app->add_option("PICTURE|FOLDER", parsed.inputs, Text(msg::convert_option_inputs()))
      ->type_name("")
      ->required()
      ->check(companion::NonEmptyPath());
  app->add_option("--face", face, Text(msg::convert_option_face()))
      ->type_name("N")
      ->check(CLI::Validator(
          [](std::string& value) {
            int64_t number = 0;
            // Leading zeros pass ("0042" is 42). The upper bound also keeps std::stoi below from
            // overflowing.
            return companion::WholeNumber(value, &number) && number >= 1 && number <= kFaceCount
                       ? std::string()
                       : Text(msg::convert_not_face_number(value));
          },
          ""));
  // The face's settings, each an option of its name: its text is kept as
  // given, checked by the table's own parse, and set once all are parsed.
  const std::vector<FaceSetting>& table = FaceSettingTable();
  // Sized before the loop because CLI11 keeps a reference to each string; growing the vector later
  // would leave those references dangling.
  std::vector<std::string> texts(table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const FaceSetting& setting = table[i];
    app->add_option("--" + std::string(setting.name), texts[i], SettingHelp(setting))
        ->type_name(setting.value_name)
        ->check(CLI::Validator(
            [&setting](std::string& value) {
              FaceSettings unused;
              messages::Message error;
              return setting.parse(value, &unused, &error) ? std::string() : Text(error);
            },
            ""));
  }
  app->add_option("--out", parsed.out, Text(msg::convert_option_out()))
      ->type_name("DIR")
      ->check(companion::NonEmptyPath());
  app->add_option("--preview", parsed.preview, Text(msg::convert_option_preview()))
      ->type_name("FILE.png")
      ->check(companion::NonEmptyPath());
  app->add_flag("--force", parsed.force, Text(msg::convert_option_force()));
  int jobs = 0;
  // CLI11's range, in the messages' words.
  const CLI::Validator range = CLI::Range(1, 1024);
  app->add_option("--jobs", jobs, Text(msg::convert_option_jobs()))
      ->type_name("N")
      ->check(CLI::Validator(
          [range](std::string& value) {
            // A CLI11 validator may rewrite its argument, so it gets a copy and the message quotes
            // the value as typed.
            std::string checked = value;
            return range(checked).empty() ? std::string() : Text(msg::convert_jobs_range(value));
          },
          Text(msg::convert_jobs_kind())));

  const companion::ParseResult result = companion::Parse(*app, arguments);
  if (result.outcome != companion::ParseOutcome::kRun) return result;
  if (!face.empty()) parsed.face = static_cast<int32_t>(std::stoi(face));
  for (std::size_t i = 0; i < table.size(); ++i) {
    messages::Message unused;
    // Empty text is an option not given, which keeps its default.
    if (!texts[i].empty()) table[i].parse(texts[i], &parsed.settings, &unused);
  }
  parsed.settings.fitted = !parsed.preview.empty();  // only the preview shows it
  // jobs is still 0 when --jobs is absent, as a given 0 is refused. hardware_concurrency() may
  // return 0 for an unknown count, hence the floor of 1.
  parsed.jobs =
      jobs > 0 ? jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (parsed.out.empty()) parsed.out = platform::JoinPath(executable_folder, kFaceFolderName);
  *options = parsed;
  return result;
}
