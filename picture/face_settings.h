// The settings of a face made from a picture, as one table: each row is a
// setting's name (mugconvert's option --NAME, the studio's JSON key NAME),
// the values it takes, its default, its range and the words of its error.
// mugconvert's command line and the studio's requests both parse from it,
// and the studio's `mugconvert ...` line is printed from it, so that the
// line makes the face the studio showed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "messages/messages.h"
#include "picture/face_types.h"

/// The bank's colours by index.
inline constexpr std::array<const char*, 8> kColourNames = {
    "black", "blue", "red", "magenta", "green", "cyan", "yellow", "white",
};

/// How a setting's value is written, and so how the page offers it.
enum class SettingKind {
  kWord,    // one of `words`
  kColour,  // a bank colour: 0 to 7 or one of `words` (kColourNames)
  kRegion,  // X,Y,W,H in the upright picture's pixels, or "face"
  kZooms,   // a list of zooms, "1,2,3"
  kNumber,  // a number from `minimum` to `maximum`
};

struct FaceSetting {
  const char* name;        // "fit"
  const char* value_name;  // "MODE", as the help shows it
  /// The option's help (lines end in \n but the last): msg::setting_help_NAME.
  messages::Message (*help)();
  SettingKind kind;
  std::vector<const char*> words;   // kWord, kColour: the words taken, in order
  double minimum = 0, maximum = 0;  // kNumber
  double step = 0;                  // kNumber: a step that a slider may take
  /// Sets the setting from its text. False with the error, a message of
  /// the catalogue that names the value ("\"wide\" is none of cover,
  /// contain, stretch"); the caller puts the setting's name before it.
  bool (*parse)(const std::string& text, FaceSettings* settings, messages::Message* error);
  /// The setting's value as text that parse takes back ("contain"); the
  /// default settings' text is the default ("" for a setting that is not
  /// given by default, as the crop).
  std::string (*print)(const FaceSettings& settings);
};

/// The help of a setting, worded in the messages' language.
std::string SettingHelp(const FaceSetting& setting);

/// Every setting, in the order that help and the command line show them.
const std::vector<FaceSetting>& FaceSettingTable();

/// The row of a name; nullptr for none.
const FaceSetting* FindFaceSetting(const std::string& name);

/// The options of every setting whose value differs from the default, in
/// the table's order: "--crop 120,40,160,200 --brightness 0.2"; "" when
/// none does.
std::string SettingArguments(const FaceSettings& settings);

/// The options that give a region found by hand: "--crop X,Y,W,H --rotate
/// A" (the turn as --rotate prints it, "0" for none), or "--crop X,Y,W,H"
/// alone where turned is false (a region whose turn was not asked for).
std::string RegionArguments(const TurnedRegion& region, bool turned);

/// The options of what was chosen for a face lit to read (FacePicture::
/// tones_chosen): the tones that differ from those given, and the dither
/// where none was given, " --gamma 1.35 --contrast 0.1 --sharpen 1 --dither
/// diffusion", each with a space before it; "" where none was chosen.
std::string ChosenArguments(const FacePicture& face, const FaceSettings& given);

/// The bank colour named by text: its index "0" to "7", or its name (black,
/// blue, red, magenta, green, cyan, yellow, white; any case). -1 for none.
int ColourFromText(const std::string& text);

/// A crop region from "X,Y,W,H": four whole numbers, W and H above 0.
/// Returns false for anything else.
bool CropFromText(const std::string& text, CropRect* crop);

/// The zooms of --view ("1,2,3": 1 to 8 numbers from 0.5 to 16, commas
/// between, no spaces); false for any other text.
bool ZoomsFromText(const std::string& text, std::vector<double>* zooms);
