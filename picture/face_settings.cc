/*
 * Describes the settings of a face in one table, whose rows pair a name and help with a function
 * that parses the value from text and one that prints it. A parser changes the settings only when
 * the whole text is valid; otherwise it sets a message and returns false. The argument builders
 * work on printed values: SettingArguments compares them with the defaults, ChosenArguments with
 * the settings given. The table is built on first use and shared from then on.
 */
#include "picture/face_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "companion/text.h"
#include "messages/message_codes.h"

namespace {

using companion::Lower;
using companion::WholeNumber;
using messages::Text;

/// A decimal number ("0.25", "-1", "2"): digits, at most one point, a sign
/// in front; nothing else (no exponent, no "inf").
bool DecimalNumber(const std::string& text, double* value) {
  // from_chars stops at the first character it cannot use, so the text must be consumed to its
  // end: "1e3" stops at the e and is refused. It does accept "inf" and "nan", hence the isfinite.
  // The value may already be written when this returns false, so callers pass a local variable and
  // copy it afterwards.
  if (text.empty() || text.size() > 24) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, error] = std::from_chars(first, last, *value, std::chars_format::fixed);
  return error == std::errc() && end == last && std::isfinite(*value);
}

/// The shortest text that reads back as value.
std::string NumberText(double value) {
  // Negative zero compares equal to zero, so this replaces it too. Without the line a parsed "-0"
  // would print differently from 0, and SettingArguments would take the two for different values.
  if (value == 0) value = 0;  // no "-0"
  char text[32];
  // to_chars writes no terminating zero, so the string is built from the range up to end. The
  // shortest form of a double has at most 24 characters, which fits in the buffer.
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("0");
}

/// The words one after another, as the language lists them ("cover,
/// contain, stretch").
std::string WordList(const std::vector<const char*>& words) {
  const std::string separator = Text(msg::list_separator());
  std::string list;
  for (const char* word : words) {
    if (!list.empty()) list += separator;
    list += word;
  }
  return list;
}

/// The words of the fit and the dither modes, in their enums' order.
const std::vector<const char*> kFitWords = {"cover", "contain", "stretch"};
// The position of a word is the value of its enumerator: parsing casts the index to the enum and
// printing casts it back. A new mode has to be added at the same place in both, or words select
// the wrong mode.
const std::vector<const char*> kDitherWords = {"search", "diffusion", "ordered", "none"};

/// The index of text among words (any case); -1 for none.
int WordIndex(const std::vector<const char*>& words, const std::string& text) {
  // Only the text is lowered, so the words in the lists must themselves be in lower case to be
  // found.
  const std::string lower = Lower(text);
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (lower == words[i]) return static_cast<int>(i);
  }
  return -1;
}

// The result is false in every case, so that a parser can set its message and fail in one return
// statement.
bool NoneOf(const std::vector<const char*>& words, const std::string& text,
            messages::Message* error) {
  *error = msg::setting_none_of(text, WordList(words));
  return false;
}

// Writes the form that CropFromText reads, without spaces, so that a region stays a single
// argument.
std::string RegionText(const CropRect& crop) {
  return std::to_string(crop.x) + "," + std::to_string(crop.y) + "," + std::to_string(crop.width) +
         "," + std::to_string(crop.height);
}

/// The tones that are numbers, and the range of each.
struct ToneRange {
  double Tones::*tone;
  double minimum, maximum;
};
// The rows are addressed by position: ToneRow<0> to ToneRow<4> in MakeTable attach the names, so
// ToneRow<3> has to be gamma here as well. Reordering one place without the other gives a tone the
// wrong field and range.
constexpr ToneRange kToneRanges[] = {
    {&Tones::brightness, -1, 1}, {&Tones::contrast, -1, 1}, {&Tones::saturation, 0, 2},
    {&Tones::gamma, 0.2, 5},     {&Tones::sharpen, 0, 2},
};

/// A tone's text: a decimal number within its range.
template <int kTone>
bool ParseTone(const std::string& text, FaceSettings* settings, messages::Message* error) {
  // The tone is a template argument because the table's parse function has no parameter for an
  // index; each tone gets a function of its own instead.
  const ToneRange& range = kToneRanges[kTone];
  double value = 0;
  // Both ends belong to the range, so a gamma of 0.2 or 5 is accepted and 0.19 is refused. The
  // value stays local until it has passed.
  if (!DecimalNumber(text, &value) || value < range.minimum || value > range.maximum) {
    *error = msg::setting_not_number(text, NumberText(range.minimum), NumberText(range.maximum));
    return false;
  }
  settings->tones.*range.tone = value;
  // Records that the tone was given, even if its value equals the default, which the value alone
  // could not show. Only gamma, contrast and sharpen have such a mark, the same three that
  // ChosenArguments writes.
  if (range.tone == &Tones::gamma) settings->tones_given.gamma = true;
  if (range.tone == &Tones::contrast) settings->tones_given.contrast = true;
  if (range.tone == &Tones::sharpen) settings->tones_given.sharpen = true;
  return true;
}

template <int kTone>
std::string PrintTone(const FaceSettings& settings) {
  return NumberText(settings.tones.*kToneRanges[kTone].tone);
}

/// The row of a tone, whose slider takes steps of step.
template <int kTone>
FaceSetting ToneRow(const char* name, const char* value_name, messages::Message (*help)(),
                    double step) {
  // The limits shown for the tone come from the row ParseTone checks against, so the two cannot
  // drift apart.
  return {name,
          value_name,
          help,
          SettingKind::kNumber,
          {},
          kToneRanges[kTone].minimum,
          kToneRanges[kTone].maximum,
          step,
          &ParseTone<kTone>,
          &PrintTone<kTone>};
}

const std::vector<const char*> kLevelsWords = {"off", "auto"};
// Beware of the similar names and opposite orders: "on" is index 0 here, while "auto" is index 1
// in kLevelsWords. The parsers and printers of both settings depend on these positions.
const std::vector<const char*> kLevelWords = {"on", "off"};
const std::vector<const char*> kFaceTonesWords = {"face", "off"};

// The fields of a row are positional: name, value hint, help, kind, words, minimum, maximum, step,
// parse, print. Settings that are not numbers leave the range and step at 0. The order of the rows
// is the order in which SettingArguments writes them.
std::vector<FaceSetting> MakeTable() {
  std::vector<FaceSetting> table;
  table.push_back({
      "fit",
      "MODE",
      &msg::setting_help_fit,
      SettingKind::kWord,
      kFitWords,
      0,
      0,
      0,
      [](const std::string& text, FaceSettings* settings, messages::Message* error) {
        const int index = WordIndex(kFitWords, text);
        if (index < 0) return NoneOf(kFitWords, text, error);
        settings->fit = static_cast<FitMode>(index);
        return true;
      },
      [](const FaceSettings& settings) {
        return std::string(kFitWords[static_cast<std::size_t>(settings.fit)]);
      },
  });
  table.push_back({
      "crop",
      "X,Y,W,H|face",
      &msg::setting_help_crop,
      SettingKind::kRegion,
      {},
      0,
      0,
      0,
      [](const std::string& text, FaceSettings* settings, messages::Message* error) {
        // A fixed region and the search for a face exclude each other, so each branch clears what
        // the other sets and the text parsed last wins.
        if (Lower(text) == "face") {
          settings->crop.reset();
          settings->find_face = true;
          return true;
        }
        CropRect region;
        if (!CropFromText(text, &region)) {
          *error = msg::setting_not_region(text);
          return false;
        }
        settings->crop = region;
        settings->find_face = false;
        return true;
      },
      [](const FaceSettings& settings) {
        // An empty text means that neither is set. It is for output only, since CropFromText
        // refuses it.
        if (settings.find_face) return std::string("face");
        return settings.crop ? RegionText(*settings.crop) : std::string();
      },
  });
  table.push_back({
      "rotate",
      "A",
      &msg::setting_help_rotate,
      SettingKind::kNumber,
      {},
      -kMaxTurnTenths / 10.0,
      kMaxTurnTenths / 10.0,
      0.1,
      [](const std::string& text, FaceSettings* settings, messages::Message* error) {
        double degrees = 0;
        if (!DecimalNumber(text, &degrees) || !(std::abs(degrees) <= kMaxTurnTenths / 10.0)) {
          *error = msg::setting_not_number(text, NumberText(-kMaxTurnTenths / 10.0),
                                           NumberText(kMaxTurnTenths / 10.0));
          return false;
        }
        // The turn is kept in whole tenths of a degree: 0.26 is 2.6 tenths, is stored as 3 and
        // prints as 0.3. Rounding also absorbs products that land just below a whole number, which
        // a plain cast would cut down by one.
        settings->rotate = static_cast<int>(std::lround(degrees * 10));
        return true;
      },
      [](const FaceSettings& settings) { return NumberText(settings.rotate / 10.0); },
  });
  table.push_back({
      "level",
      "on|off",
      &msg::setting_help_level,
      SettingKind::kWord,
      kLevelWords,
      0,
      0,
      0,
      [](const std::string& text, FaceSettings* settings, messages::Message* error) {
        const int index = WordIndex(kLevelWords, text);
        if (index < 0) return NoneOf(kLevelWords, text, error);
        settings->level = index == 0;
        return true;
      },
      [](const FaceSettings& settings) { return std::string(kLevelWords[settings.level ? 0 : 1]); },
  });
  table.push_back({
      "dither",
      "MODE",
      &msg::setting_help_dither,
      SettingKind::kWord,
      kDitherWords,
      0,
      0,
      0,
      [](const std::string& text, FaceSettings* settings, messages::Message* error) {
        const int index = WordIndex(kDitherWords, text);
        if (index < 0) return NoneOf(kDitherWords, text, error);
        settings->dither = static_cast<DitherMode>(index);
        return true;
      },
      [](const FaceSettings& settings) {
        // A dither that was not given prints as "search", the same as one given as "search". Code
        // that must tell them apart has to look at the optional itself, as ChosenArguments does.
        return std::string(
            kDitherWords[static_cast<std::size_t>(settings.dither.value_or(DitherMode::kSearch))]);
      },
  });
  table.push_back({
      "view",
      "ZOOMS",
      &msg::setting_help_view,
      SettingKind::kZooms,
      {},
      0,
      0,
      0,
      [](const std::string& text, FaceSettings* settings, messages::Message* error) {
        if (ZoomsFromText(text, &settings->view)) return true;
        *error = msg::setting_not_zooms(text);
        return false;
      },
      [](const FaceSettings& settings) {
        // An empty view stands for the zooms 1, 2 and 3 and prints as the text that would select
        // them.
        if (settings.view.empty()) return std::string("1,2,3");
        std::string text;
        for (const double zoom : settings.view) {
          if (!text.empty()) text += ',';
          // The comma is fixed, unlike the separator in WordList, because ZoomsFromText has to
          // read this text back in any language.
          text += NumberText(zoom);
        }
        return text;
      },
  });
  table.push_back({
      "background",
      "COLOUR",
      &msg::setting_help_background,
      SettingKind::kColour,
      std::vector<const char*>(kColourNames.begin(), kColourNames.end()),
      0,
      0,
      0,
      [](const std::string& text, FaceSettings* settings, messages::Message* error) {
        const int colour = ColourFromText(text);
        if (colour < 0) {
          *error = msg::setting_not_colour(text);
          return false;
        }
        settings->background = colour;
        return true;
      },
      [](const FaceSettings& settings) {
        // Code can set the field without the parser, so a value outside 0 to 7 is printed as a
        // number rather than used as an index into the names.
        return settings.background >= 0 && settings.background <= 7
                   ? std::string(kColourNames[static_cast<std::size_t>(settings.background)])
                   : std::to_string(settings.background);
      },
  });
  // The tones, applied to the fitted picture before its bank colours are
  // chosen (picture/tones.h).
  table.push_back(ToneRow<0>("brightness", "B", &msg::setting_help_brightness, 0.05));
  table.push_back(ToneRow<1>("contrast", "C", &msg::setting_help_contrast, 0.05));
  table.push_back(ToneRow<2>("saturation", "S", &msg::setting_help_saturation, 0.05));
  table.push_back(ToneRow<3>("gamma", "G", &msg::setting_help_gamma, 0.05));
  table.push_back(ToneRow<4>("sharpen", "A", &msg::setting_help_sharpen, 0.05));
  table.push_back({
      "levels",
      "auto|off",
      &msg::setting_help_levels,
      SettingKind::kWord,
      kLevelsWords,
      0,
      0,
      0,
      [](const std::string& text, FaceSettings* settings, messages::Message* error) {
        const int index = WordIndex(kLevelsWords, text);
        if (index < 0) return NoneOf(kLevelsWords, text, error);
        settings->tones.levels = index == 1;
        return true;
      },
      [](const FaceSettings& settings) {
        return std::string(kLevelsWords[settings.tones.levels ? 1 : 0]);
      },
  });
  table.push_back({
      "tones",
      "face|off",
      &msg::setting_help_tones,
      SettingKind::kWord,
      kFaceTonesWords,
      0,
      0,
      0,
      [](const std::string& text, FaceSettings* settings, messages::Message* error) {
        const int index = WordIndex(kFaceTonesWords, text);
        if (index < 0) return NoneOf(kFaceTonesWords, text, error);
        settings->face_tones =
            index == 0 ? FaceSettings::FaceTones::kFace : FaceSettings::FaceTones::kOff;
        return true;
      },
      [](const FaceSettings& settings) {
        // kDefault has no word of its own: the parser cannot set it, and it prints as an empty
        // text that differs from both "face" and "off".
        switch (settings.face_tones) {
          case FaceSettings::FaceTones::kFace:
            return std::string("face");
          case FaceSettings::FaceTones::kOff:
            return std::string("off");
          case FaceSettings::FaceTones::kDefault:
            break;
        }
        return std::string();
      },
  });
  return table;
}

}  // namespace

const std::vector<FaceSetting>& FaceSettingTable() {
  // Built once, on the first call, and not changed afterwards, so pointers into it stay valid. The
  // word lists it copies are filled during static initialisation, so initialisers in other source
  // files must not call this.
  static const std::vector<FaceSetting> table = MakeTable();
  return table;
}

std::string SettingHelp(const FaceSetting& setting) { return Text(setting.help()); }

// The name is matched exactly, in its own case and without leading dashes. The pointer refers to
// the shared table and must not be deleted.
const FaceSetting* FindFaceSetting(const std::string& name) {
  for (const FaceSetting& setting : FaceSettingTable()) {
    if (name == setting.name) return &setting;
  }
  return nullptr;
}

std::string SettingArguments(const FaceSettings& settings) {
  const FaceSettings defaults;
  std::string arguments;
  for (const FaceSetting& setting : FaceSettingTable()) {
    // Comparing printed texts instead of fields means a new row needs no code here. Settings with
    // nothing but a crop set give "--crop 17,9,64,80"; a setting given with its default value is
    // left out.
    const std::string value = setting.print(settings);
    if (value == setting.print(defaults)) continue;
    if (!arguments.empty()) arguments += ' ';
    arguments += "--";
    arguments += setting.name;
    arguments += ' ';
    arguments += value;
  }
  return arguments;
}

// The result is meant to follow other arguments, so each part begins with a space, unlike in
// SettingArguments. It is empty when the face carries no chosen tones.
std::string ChosenArguments(const FacePicture& face, const FaceSettings& given) {
  if (!face.tones_chosen) return "";
  // Lays the face's tones and dither over a copy of the given settings, so that the table's
  // printers can write them and given remains available for comparison.
  FaceSettings settings = given;
  settings.tones = face.tones;
  settings.dither = face.dither;
  std::string arguments;
  for (const char* name : {"gamma", "contrast", "sharpen"}) {
    // These names must exist in the table, since the pointer is used without a check; renaming a
    // row means changing it here too.
    const FaceSetting* setting = FindFaceSetting(name);
    const std::string value = setting->print(settings);
    if (value != setting->print(given)) arguments += std::string(" --") + name + " " + value;
  }
  // A dither given stays as given; without one, a face lit to read has its own.
  if (!given.dither) arguments += " --dither " + FindFaceSetting("dither")->print(settings);
  return arguments;
}

std::string RegionArguments(const TurnedRegion& region, bool turned) {
  FaceSettings settings;
  settings.crop = region.rect;
  settings.rotate = region.turn;
  std::string arguments = "--crop " + FindFaceSetting("crop")->print(settings);
  // The flag alone decides, so a turned region with a turn of 0 still gets "--rotate 0". The turn
  // is in tenths of a degree, and 25 is written as 2.5.
  if (turned) arguments += " --rotate " + FindFaceSetting("rotate")->print(settings);
  return arguments;
}

int ColourFromText(const std::string& text) {
  // A single digit from 0 to 7 is the bank colour itself; anything else is looked up as a name in
  // any case, and -1 reports that neither fits.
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
    // The first three numbers end at a comma and the fourth at the end of the text. In
    // "17,9,64,80" the commas are at 2, 4 and 7, so the parts begin at 0, 3, 5 and 8. "1,2,3"
    // fails at the third number, which has no comma after it.
    const std::size_t comma = i < 3 ? text.find(',', begin) : text.size();
    if (comma == std::string::npos) return false;
    if (!WholeNumber(text.substr(begin, comma - begin), &values[i])) return false;
    begin = comma + 1;
  }
  // Only the size can be judged here, as no picture is known yet; MakeFace refuses a region that
  // does not lie inside its picture.
  if (values[2] <= 0 || values[3] <= 0) return false;
  *crop = CropRect{values[0], values[1], values[2], values[3]};
  return true;
}

bool ZoomsFromText(const std::string& text, std::vector<double>* zooms) {
  // Collected apart from the output, so a failure at any point leaves *zooms as it was. The view
  // setting relies on this, since it passes its own field.
  std::vector<double> values;
  std::size_t begin = 0;
  while (true) {
    // find gives npos after the last comma, which min turns into the end of the text. In "1," the
    // second part begins at the end and is empty, so a trailing comma is refused.
    const std::size_t comma = std::min(text.find(',', begin), text.size());
    double value = 0.0;
    const std::string part = text.substr(begin, comma - begin);
    if (part.empty() || part[0] == '-' || !DecimalNumber(part, &value) ||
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
