/*
 * Checks ParseConvertOptions from the outside: a list of words goes in, and the tests look at the
 * outcome, the filled options or the text to print. Parse supplies a fixed executable folder and
 * Error adds the frame of an English error, so the tables hold just the part that varies. A few
 * tests go straight to the helpers behind the settings: SettingArguments, ColourFromText and
 * CropFromText. The message language is state the tests share, so the one that switches to
 * Japanese puts the former language back for those that compare English text.
 */
#include "converter/convert_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "messages/messages.h"

namespace {

namespace fs = std::filesystem;
using companion::ParseOutcome;
using companion::ParseResult;

// The folder comes last here so that it can have a default; tests of the output folder pass "" to
// stand for an unknown one.
ParseResult Parse(const std::vector<std::string>& arguments, ConvertOptions* options,
                  const std::string& exe = "/opt/mug") {
  return ParseConvertOptions(arguments, exe, options);
}

// Error("PICTURE|FOLDER is required") gives two full lines, the message after the program's name
// and then the hint at --help, so a comparison with it also covers the line ends.
std::string Error(const std::string& message) {
  return "mugconvert: " + message + "\nTry \"mugconvert --help\".\n";
}

TEST(ConvertOptions, DefaultsAndPaths) {
  ConvertOptions options;
  const ParseResult result = Parse({"a.png", "pictures"}, &options);
  ASSERT_EQ(ParseOutcome::kRun, result.outcome) << result.text;
  EXPECT_EQ((std::vector<std::string>{"a.png", "pictures"}), options.inputs);
  EXPECT_FALSE(options.face.has_value());
  EXPECT_EQ(FitMode::kCover, options.settings.fit);
  // No dither given: the search, or a face's own (FaceSettings::dither).
  EXPECT_FALSE(options.settings.dither.has_value());
  EXPECT_EQ(7, options.settings.background);
  EXPECT_FALSE(options.settings.crop.has_value());
  // The expected path is joined by std::filesystem to get the platform's separator; a literal
  // "/opt/mug/mug_3bit" would not match where that is a backslash.
  EXPECT_EQ((fs::path("/opt/mug") / "mug_3bit").string(), options.out);
  EXPECT_EQ("", options.preview);
  EXPECT_FALSE(options.force);

  // Covers both spellings of a value, "--out faces" and "--preview=p/look.png". --force takes no
  // value, so the word after it remains an input. A given --out is kept as it is and not joined to
  // the executable's folder.
  ConvertOptions given;
  ASSERT_EQ(
      ParseOutcome::kRun,
      Parse({"--out", "faces", "--preview=p/look.png", "--force", "x.jpg"}, &given, "").outcome);
  EXPECT_EQ("faces", given.out);
  EXPECT_EQ("p/look.png", given.preview);
  EXPECT_TRUE(given.force);

  ConvertOptions here;
  // With no executable folder the default is the bare name. A separator in front of it would lead
  // to the root instead of the working directory.
  ASSERT_EQ(ParseOutcome::kRun, Parse({"x.jpg"}, &here, "").outcome);
  EXPECT_EQ("mug_3bit", here.out);
}

TEST(ConvertOptions, FitDitherAndBackgroundWords) {
  struct Case {
    std::vector<std::string> arguments;
    FitMode fit;
    // An absent option and the word "none" have to stay apart: the first leaves the optional
    // empty, the second sets it to kNone.
    std::optional<DitherMode> dither;  // none: not given
    int background;
  };
  // Words match in capitals too, and the last of a repeated option holds. Colour names and numbers
  // meet: blue is 1, red 2 and green 4, and the mixtures are their sums, so magenta is 1 + 2 = 3,
  // cyan 1 + 4 = 5, yellow 2 + 4 = 6 and white 7.
  const Case cases[] = {
      {{"--fit", "contain"}, FitMode::kContain, std::nullopt, 7},
      {{"--fit=stretch"}, FitMode::kStretch, std::nullopt, 7},
      {{"--fit", "COVER"}, FitMode::kCover, std::nullopt, 7},
      {{"--dither", "ordered"}, FitMode::kCover, DitherMode::kOrdered, 7},
      {{"--dither", "diffusion"}, FitMode::kCover, DitherMode::kDiffusion, 7},
      {{"--dither", "none"}, FitMode::kCover, DitherMode::kNone, 7},
      {{"--dither", "diffusion", "--fit", "contain"}, FitMode::kContain, DitherMode::kDiffusion, 7},
      {{"--fit", "contain", "--fit", "stretch"}, FitMode::kStretch, std::nullopt, 7},
      {{"--background", "0"}, FitMode::kCover, std::nullopt, 0},
      {{"--background", "3"}, FitMode::kCover, std::nullopt, 3},
      {{"--background", "7"}, FitMode::kCover, std::nullopt, 7},
      {{"--background", "black"}, FitMode::kCover, std::nullopt, 0},
      {{"--background", "blue"}, FitMode::kCover, std::nullopt, 1},
      {{"--background", "red"}, FitMode::kCover, std::nullopt, 2},
      {{"--background", "magenta"}, FitMode::kCover, std::nullopt, 3},
      {{"--background", "green"}, FitMode::kCover, std::nullopt, 4},
      {{"--background", "Cyan"}, FitMode::kCover, std::nullopt, 5},
      {{"--background", "YELLOW"}, FitMode::kCover, std::nullopt, 6},
      {{"--background=white"}, FitMode::kCover, std::nullopt, 7},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    // The required picture, without which the cases would end in kError. Its name has a space,
    // which does not split it, since the arguments arrive as separate words.
    arguments.push_back("face 1.png");
    ConvertOptions options;
    const ParseResult result = Parse(arguments, &options);
    ASSERT_EQ(ParseOutcome::kRun, result.outcome) << c.arguments[0] << ": " << result.text;
    EXPECT_EQ(c.fit, options.settings.fit) << c.arguments[0] << " " << c.arguments.back();
    EXPECT_EQ(c.dither, options.settings.dither) << c.arguments[0] << " " << c.arguments.back();
    EXPECT_EQ(c.background, options.settings.background) << c.arguments.back();
  }
}

TEST(ConvertOptions, CropAndFace) {
  ConvertOptions options;
  // Takes the edges of the ranges: an offset of 0 is allowed, though a width or height of 0 is
  // not, and 783 is the highest face number.
  ASSERT_EQ(ParseOutcome::kRun,
            Parse({"--crop", "10,0,640,800", "--face", "783", "a.png"}, &options).outcome);
  // An ASSERT because it ends the test: reading crop-> from an empty optional would be undefined
  // behaviour.
  ASSERT_TRUE(options.settings.crop.has_value());
  EXPECT_EQ(10, options.settings.crop->x);
  EXPECT_EQ(0, options.settings.crop->y);
  EXPECT_EQ(640, options.settings.crop->width);
  EXPECT_EQ(800, options.settings.crop->height);
  ASSERT_TRUE(options.face.has_value());
  EXPECT_EQ(783, *options.face);

  // Leading zeros do not make a number octal: "0042" is 42 and not 34, here in std::stoi as in the
  // parser.
  for (const char* face : {"1", "0042", "400"}) {
    ConvertOptions one;
    ASSERT_EQ(ParseOutcome::kRun, Parse({"--face", face, "a.png"}, &one).outcome) << face;
    EXPECT_EQ(std::stoi(face), *one.face);
  }
  // Several pictures and folders: the run numbers them from the face given.
  ConvertOptions several;
  ASSERT_EQ(ParseOutcome::kRun,
            Parse({"b.png", "--face", "781", "pictures", "a.png"}, &several).outcome);
  EXPECT_EQ(781, *several.face);
  // The option takes just the 781 after it, and the words around it remain inputs in the order
  // given, not sorted by name.
  EXPECT_EQ((std::vector<std::string>{"b.png", "pictures", "a.png"}), several.inputs);
}

TEST(ConvertOptions, TakesTheTonesAndTheFace) {
  // Contrast -1, saturation 0 and gamma 5 are ends of their ranges and still accepted. The values
  // are exact in binary, 0.25 included, so EXPECT_EQ can compare the doubles without a tolerance.
  ConvertOptions options;
  ASSERT_EQ(ParseOutcome::kRun,
            Parse({"--brightness", "0.25", "--contrast=-1", "--saturation", "0", "--gamma", "5",
                   "--levels", "AUTO", "--crop", "Face", "a.png"},
                  &options)
                .outcome);
  EXPECT_EQ(0.25, options.settings.tones.brightness);
  EXPECT_EQ(-1, options.settings.tones.contrast);
  EXPECT_EQ(0, options.settings.tones.saturation);
  EXPECT_EQ(5, options.settings.tones.gamma);
  EXPECT_TRUE(options.settings.tones.levels);
  EXPECT_TRUE(options.settings.find_face);
  EXPECT_FALSE(options.settings.crop.has_value());
  // The last of --crop face and a region holds.
  ASSERT_EQ(ParseOutcome::kRun,
            Parse({"--crop", "face", "--crop", "1,2,3,4", "a.png"}, &options).outcome);
  // options still held find_face = true from the run before. The parser fills a fresh object and
  // assigns it whole, so nothing of an earlier run lingers.
  EXPECT_FALSE(options.settings.find_face);
  EXPECT_EQ(3, options.settings.crop->width);
}

// The studio prints a face's settings as mugconvert's options: parsed back,
// they are the same settings, and only those that are not the default show.
TEST(ConvertOptions, TheSettingsPrintedAreTheSettingsParsed) {
  FaceSettings settings;
  EXPECT_EQ("", SettingArguments(settings));
  settings.fit = FitMode::kContain;
  settings.crop = CropRect{120, 40, 160, 200};
  settings.dither = DitherMode::kOrdered;
  settings.view = {1, 7.5};
  settings.background = 2;
  // In order: brightness, contrast, saturation, gamma and levels. The saturation of 0 is not the
  // default, so it has to be printed although it is zero.
  settings.tones = Tones{0.1, -0.35, 0, 0.2, true};
  const std::string arguments = SettingArguments(settings);
  EXPECT_EQ(
      "--fit contain --crop 120,40,160,200 --dither ordered --view 1,7.5 --background red "
      "--brightness 0.1 --contrast -0.35 --saturation 0 --gamma 0.2 --levels auto",
      arguments);
  std::vector<std::string> words;
  for (std::size_t begin = 0, end; begin < arguments.size(); begin = end + 1) {
    // At the last word find returns npos, which min turns into size(); begin then becomes size() +
    // 1 and the loop ends. Without min, npos + 1 would wrap to 0 and the loop would start over.
    // Splitting at spaces is enough because none of the printed values contains one.
    end = std::min(arguments.find(' ', begin), arguments.size());
    words.push_back(arguments.substr(begin, end - begin));
  }
  words.push_back("a.png");
  ConvertOptions options;
  ASSERT_EQ(ParseOutcome::kRun, Parse(words, &options).outcome);
  EXPECT_EQ(arguments, SettingArguments(options.settings));
  // Equal texts could hide digits lost in printing, so these are compared as numbers too: -0.35
  // has to come back as the same double.
  EXPECT_EQ(settings.tones, options.settings.tones);
  EXPECT_EQ(settings.view, options.settings.view);
  // The default's own values are no difference.
  ASSERT_EQ(ParseOutcome::kRun,
            Parse({"--view", "1,2,3", "--gamma", "1.0", "a.png"}, &options).outcome);
  // An explicit 1,2,3 counts as the default, although a view not given is an empty list, and "1.0"
  // counts as 1 because the value decides, not its spelling. The settings of the parse before are
  // gone as well.
  EXPECT_EQ("", SettingArguments(options.settings));
}

TEST(ConvertOptions, RefusesAWrongCommandLine) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::string crop_rule =
      " is no region X,Y,W,H (four whole numbers, W and H above 0), nor \"face\"";
  const std::string face_rule = " is no face number (1 to 783)";
  // The number with twenty digits is beyond int64_t and must be refused, not wrapped into the
  // range; 9999999999999 in a region fits 64 bits but not 32. "-1" after --face is read as its
  // value, not as an option. "1e0" equals 1, which --gamma would take, but this notation is
  // refused. An empty word after --out reaches the path check, while "--preview=" counts as a
  // missing value, hence the different messages.
  const Case cases[] = {
      {{}, "PICTURE|FOLDER is required"},
      {{"--force"}, "PICTURE|FOLDER is required"},
      {{"--face", "0", "a.png"}, "--face: \"0\"" + face_rule},
      {{"--face", "784", "a.png"}, "--face: \"784\"" + face_rule},
      {{"--face", "-1", "a.png"}, "--face: \"-1\"" + face_rule},
      {{"--face", "12x", "a.png"}, "--face: \"12x\"" + face_rule},
      {{"--face", "99999999999999999999", "a.png"}, "--face: \"99999999999999999999\"" + face_rule},
      {{"a.png", "--face"}, "--face: 1 required N missing"},
      {{"--fit", "wide", "a.png"}, "--fit: \"wide\" is none of cover, contain, stretch"},
      {{"--fit", "", "a.png"}, "--fit: \"\" is none of cover, contain, stretch"},
      {{"--dither", "floyd", "a.png"},
       "--dither: \"floyd\" is none of search, diffusion, ordered, none"},
      {{"--background", "8", "a.png"},
       "--background: \"8\" is no bank colour (0 to 7, or black, blue, red, magenta, green, cyan, "
       "yellow, white)"},
      {{"--background", "grey", "a.png"},
       "--background: \"grey\" is no bank colour (0 to 7, or black, blue, red, magenta, green, "
       "cyan, yellow, white)"},
      {{"--crop", "1,2,3", "a.png"}, "--crop: \"1,2,3\"" + crop_rule},
      {{"--crop", "1,2,3,4,5", "a.png"}, "--crop: \"1,2,3,4,5\"" + crop_rule},
      {{"--crop", "1,2,0,4", "a.png"}, "--crop: \"1,2,0,4\"" + crop_rule},
      {{"--crop", "1,2,3,0", "a.png"}, "--crop: \"1,2,3,0\"" + crop_rule},
      {{"--crop", "-1,2,3,4", "a.png"}, "--crop: \"-1,2,3,4\"" + crop_rule},
      {{"--crop", "1, 2,3,4", "a.png"}, "--crop: \"1, 2,3,4\"" + crop_rule},
      {{"--crop", "1,,3,4", "a.png"}, "--crop: \"1,,3,4\"" + crop_rule},
      {{"--crop", "a,b,c,d", "a.png"}, "--crop: \"a,b,c,d\"" + crop_rule},
      {{"--crop", "0,0,9999999999999,4", "a.png"}, "--crop: \"0,0,9999999999999,4\"" + crop_rule},
      {{"--out", "", "a.png"}, "--out: needs a path that is not empty"},
      {{"a.png", "--preview="}, "--preview: 1 required FILE.png missing"},
      {{"--force=no", "a.png"}, "force was given a disallowed flag override"},
      {{"--quality", "9", "a.png"}, "The following argument was not expected: --quality"},
      {{""}, "PICTURE|FOLDER: needs a path that is not empty"},
      {{"--brightness", "1.5", "a.png"}, "--brightness: \"1.5\" is not a number from -1 to 1"},
      {{"--contrast=-2", "a.png"}, "--contrast: \"-2\" is not a number from -1 to 1"},
      {{"--saturation", "-0.1", "a.png"}, "--saturation: \"-0.1\" is not a number from 0 to 2"},
      {{"--gamma", "0.1", "a.png"}, "--gamma: \"0.1\" is not a number from 0.2 to 5"},
      {{"--gamma", "1e0", "a.png"}, "--gamma: \"1e0\" is not a number from 0.2 to 5"},
      {{"--gamma", "nan", "a.png"}, "--gamma: \"nan\" is not a number from 0.2 to 5"},
      {{"--brightness", "", "a.png"}, "--brightness: \"\" is not a number from -1 to 1"},
      {{"--levels", "on", "a.png"}, "--levels: \"on\" is none of off, auto"},
      {{"--crop", "faces", "a.png"}, "--crop: \"faces\"" + crop_rule},
  };
  for (const Case& c : cases) {
    ConvertOptions options;
    // A success would replace this with the given or default folder, so finding it again shows
    // that a refused command line did not assign the caller's options.
    options.out = "untouched";
    const ParseResult result = Parse(c.arguments, &options);
    EXPECT_EQ(ParseOutcome::kError, result.outcome) << c.message;
    // The whole text is compared, so a second complaint or a missing hint would fail here too.
    EXPECT_EQ(Error(c.message), result.text);
    EXPECT_EQ("untouched", options.out) << c.message;
  }
}

TEST(ConvertOptions, WordsAWrongCommandLineInTheLanguageAsked) {
  // The program's own words, the settings' table's and CLI11's, as --lang
  // (wherever it stands) asks.
  const messages::Language before = messages::CurrentLanguage();
  // text is a fragment to look for, so a case can stop early, as the one for "pink" does within
  // the list of colours. In the last case --lang stands twice and the later one holds, which makes
  // the error English. An unknown language is itself refused in English.
  const struct {
    std::vector<std::string> arguments;
    std::string text;
  } cases[] = {
      {{"--lang", "ja"},
       "mugconvert: PICTURE|FOLDER は必須です\n使い方は \"mugconvert --help\" で表示できます。\n"},
      {{"--face", "784", "a.png", "--lang=ja"}, "--face: \"784\" は顔番号（1～783）ではありません"},
      {{"--lang", "ja", "--dither", "floyd", "a.png"},
       "--dither: \"floyd\" は search、diffusion、ordered、none のいずれでもありません"},
      {{"--lang", "ja", "--gamma", "9", "a.png"}, "--gamma: \"9\" は 0.2～5 の数値ではありません"},
      {{"--lang", "ja", "--rotate", "50", "a.png"},
       "--rotate: \"50\" は -45～45 の数値ではありません"},
      {{"--lang", "ja", "--background", "pink", "a.png"},
       "--background: \"pink\" はバンクの色ではありません（0～7 または black、"},
      {{"--lang", "ja", "--jobs", "0", "a.png"}, "--jobs: \"0\" は 1～1024 の整数ではありません"},
      {{"--lang", "ja", "a.png", "--preview="}, "--preview: 値 FILE.png が 1 個足りません"},
      {{"--lang", "ja", "--force=no", "a.png"}, "force は値を取りません"},
      {{"--lang", "ja", "a.png", "--quality"}, "余分な引数があります：--quality\n"},
      {{"--lang", "fr", "a.png"}, "mugconvert: --lang: \"fr\" is none of en, ja\n"},
      {{"--lang", "ja", "--fit", "wide", "a.png", "--lang", "en"},
       "mugconvert: --fit: \"wide\" is none of cover, contain, stretch\n"
       "Try \"mugconvert --help\".\n"},
  };
  for (const auto& c : cases) {
    // Parsing with --lang changes the current language, so each case starts from English and does
    // not depend on the case before it.
    messages::SetLanguage(messages::Language::kEnglish);
    ConvertOptions options;
    const ParseResult result = Parse(c.arguments, &options);
    EXPECT_EQ(ParseOutcome::kError, result.outcome) << c.text;
    EXPECT_NE(std::string::npos, result.text.find(c.text)) << result.text;
  }
  // The loop uses EXPECT and not ASSERT: a failed ASSERT would return before this line and leave
  // the changed language to the tests that follow.
  messages::SetLanguage(before);
}

TEST(ConvertOptions, SharesHelpAndVersionWithMugexport) {
  // A request for help goes before other complaints: "--fit wide --help" shows the help and
  // reports neither the wrong word nor the missing picture. The first list spells out its type
  // because the bare braces after it get theirs from it.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, {"-h"}, {"--fit", "wide", "--help"}, {}}) {
    ConvertOptions options;
    const ParseResult result = Parse(arguments, &options);
    // An empty command line is not taken as a request for help: the required picture is missing,
    // so it is an error.
    if (arguments.empty()) {
      EXPECT_EQ(ParseOutcome::kError, result.outcome);  // no picture
      continue;
    }
    EXPECT_EQ(ParseOutcome::kShown, result.outcome);
    // Position 0, not merely found: the usage line has to open the text.
    EXPECT_EQ(0u, result.text.find("Usage: mugconvert [options] PICTURE|FOLDER...\n"))
        << result.text;
    for (const char* option :
         {"--face N", "--fit MODE", "--crop X,Y,W,H", "--dither MODE", "--background COLOUR",
          "--out DIR", "--preview FILE.png", "--force", "--version"}) {
      // Looked for together with the name of its value, so an option that lost its type_name would
      // fail as well.
      EXPECT_NE(std::string::npos, result.text.find(option)) << option;
    }
  }
  ConvertOptions options;
  const ParseResult version = Parse({"a.png", "--version"}, &options);
  EXPECT_EQ(ParseOutcome::kShown, version.outcome);
  EXPECT_EQ(std::string("mugconvert ") + companion::Version() + "\n", version.text);
  // Help and version are kShown, not kRun, yet the program has to report success for them.
  EXPECT_EQ(companion::kExitOk, companion::Show(version, stdout, stderr));
}

TEST(ConvertOptions, ColourAndCropTexts) {
  EXPECT_EQ(-1, ColourFromText(""));
  // A colour is one digit or a full name: "07" is refused although 7 is a colour and face numbers
  // may have leading zeros, and "whit" is not completed to white.
  EXPECT_EQ(-1, ColourFromText("07"));
  EXPECT_EQ(-1, ColourFromText("whit"));
  EXPECT_EQ(5, ColourFromText("cyan"));
  CropRect crop{1, 2, 3, 4};
  EXPECT_FALSE(CropFromText("", &crop));
  // Four good numbers are not enough: a comma after them is refused, and so is a plus sign.
  EXPECT_FALSE(CropFromText("1,2,3,4,", &crop));
  EXPECT_FALSE(CropFromText("+1,2,3,4", &crop));
  EXPECT_EQ(1, crop.x);  // untouched by a refused text
  // The smallest region that is accepted, with both offsets at 0 and both sizes at 1.
  ASSERT_TRUE(CropFromText("0,0,1,1", &crop));
  EXPECT_EQ(0, crop.x);
  EXPECT_EQ(1, crop.height);
}

TEST(ConvertOptions, ViewTakesTheZoomsTheSearchMakesTheFaceFor) {
  ConvertOptions options;
  ASSERT_EQ(ParseOutcome::kRun, Parse({"a.png"}, &options).outcome);
  EXPECT_TRUE(options.settings.view.empty());  // the search's own default: 1, 2 and 3
  ASSERT_EQ(ParseOutcome::kRun, Parse({"--view", "7", "a.png"}, &options).outcome);
  EXPECT_EQ(std::vector<double>{7.0}, options.settings.view);
  // 16 is accepted here and 17 is refused below; zooms need not be whole numbers.
  ASSERT_EQ(ParseOutcome::kRun, Parse({"--view=1,2.5,16", "a.png"}, &options).outcome);
  EXPECT_EQ((std::vector<double>{1.0, 2.5, 16.0}), options.settings.view);
  // Besides values out of range these are faults of form: an empty entry, a blank, trailing
  // letters, and "1e1", whose value of 10 would be in range. In the last one 1 is a valid zoom,
  // but nine entries are too many.
  for (const char* wrong :
       {"", "0", "0.4", "17", "-1", "1,,2", "1,2,", "1, 2", "2x", "1e1", "1,1,1,1,1,1,1,1,1"}) {
    ConvertOptions refused;
    const ParseResult result = Parse({"--view", wrong, "a.png"}, &refused);
    EXPECT_EQ(ParseOutcome::kError, result.outcome) << wrong;
    EXPECT_NE(result.text.find("is no list of zooms"), std::string::npos) << wrong << result.text;
  }
}

}  // namespace
