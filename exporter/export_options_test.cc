/*
 * Runs ParseExportOptions on tables of argument lists and compares the outcome, the text and the
 * options with what each list must give. Where the outcome is kRun, the fields are checked against
 * paths built from a made-up executable folder. Where it is kShown for help or kError,
 * options.bank holds a marker beforehand that must survive the call, because options may be set
 * only for kRun. No files are made; paths are compared as strings.
 */
#include "exporter/export_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// fs::path puts the platform's own separator between the two, so the expected paths are not tied
// to a slash.
std::string In(const std::string& folder, const std::string& name) {
  return (fs::path(folder) / name).string();
}

TEST(ExportOptions, DefaultsLieBesideTheExecutableAndTheBank) {
  struct Case {
    std::vector<std::string> arguments;
    std::string bank, out, sheet;
    bool force;
  };
  const std::string exe = "/opt/mug";
  // The default sheet follows the bank, not the executable: banks/b.s5 puts it in banks, and b.s5,
  // which has no folder, leaves the bare name. A repeated option keeps its last value. The word
  // after --bank is its value even when it looks like a flag, so "--bank --force" names a bank
  // --force and leaves force false.
  const Case cases[] = {
      {{}, In(exe, "mugstore.s5"), In(exe, "mug_3bit"), In(exe, "mugstore.png"), false},
      {{"--force"}, In(exe, "mugstore.s5"), In(exe, "mug_3bit"), In(exe, "mugstore.png"), true},
      {{"--bank", "banks/b.s5"},
       "banks/b.s5",
       In(exe, "mug_3bit"),
       In("banks", "mugstore.png"),
       false},
      {{"--bank=b.s5"}, "b.s5", In(exe, "mug_3bit"), "mugstore.png", false},
      {{"--out", "faces", "--sheet", "s.png"}, In(exe, "mugstore.s5"), "faces", "s.png", false},
      {{"--out=x/y", "--force", "--sheet=a b.png", "--bank", "c.s5"},
       "c.s5",
       "x/y",
       "a b.png",
       true},
      {{"--out", "first", "--out", "second"},
       In(exe, "mugstore.s5"),
       "second",
       In(exe, "mugstore.png"),
       false},
      {{"--bank", "--force"}, "--force", In(exe, "mug_3bit"), "mugstore.png", false},
  };
  for (const Case& c : cases) {
    ExportOptions options;
    const companion::ParseResult result = ParseExportOptions(c.arguments, exe, &options);
    // Stops at the first case that does not run, since its options would not have been set.
    ASSERT_EQ(companion::ParseOutcome::kRun, result.outcome) << result.text;
    EXPECT_EQ("", result.text);
    // An empty list has no first argument to name the case by.
    const std::string context = c.arguments.empty() ? "(none)" : c.arguments[0];
    EXPECT_EQ(c.bank, options.bank) << context;
    EXPECT_EQ(c.out, options.out) << context;
    EXPECT_EQ(c.sheet, options.sheet) << context;
    EXPECT_EQ(c.force, options.force) << context;
  }
}

// The defaults must be bare names here: a separator in front, as in "/mugstore.s5", would name the
// root folder.
TEST(ExportOptions, WithoutAnExecutableFolderUsesTheWorkingDirectory) {
  ExportOptions options;
  ASSERT_EQ(companion::ParseOutcome::kRun, ParseExportOptions({}, "", &options).outcome);
  EXPECT_EQ("mugstore.s5", options.bank);
  EXPECT_EQ("mug_3bit", options.out);
  EXPECT_EQ("mugstore.png", options.sheet);
}

TEST(ExportOptions, HelpAndVersionWinOverTheRest) {
  // Help wins even over faults that are refused on their own, such as --bank without a file and
  // the unknown --frce.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--help"},
                                                    {"-h"},
                                                    {"--force", "--help", "--bank"},
                                                    {"--frce", "-h"}}) {
    ExportOptions options;
    options.bank = "untouched";
    const companion::ParseResult result = ParseExportOptions(arguments, "/x", &options);
    EXPECT_EQ(companion::ParseOutcome::kShown, result.outcome) << arguments.back();
    // Position 0 means that the text begins with the usage line, not merely that it holds it.
    EXPECT_EQ(0u, result.text.find("Usage: mugexport [--bank FILE] [--out DIR] [--sheet FILE]"))
        << result.text;
    EXPECT_NE(std::string::npos, result.text.find("--sheet FILE")) << result.text;
    EXPECT_NE(std::string::npos, result.text.find("--version")) << result.text;
    EXPECT_EQ("untouched", options.bank);
  }
  // Unlike --force in the defaults table, --version right after --bank is not taken as the bank's
  // name.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--version"}, {"--bank", "--version"}, {"--version", "x"}}) {
    ExportOptions options;
    const companion::ParseResult result = ParseExportOptions(arguments, "/x", &options);
    EXPECT_EQ(companion::ParseOutcome::kShown, result.outcome) << arguments.back();
    EXPECT_EQ(std::string("mugexport ") + companion::Version() + "\n", result.text);
  }
}

TEST(ExportOptions, RefusesWhatItDoesNotKnow) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // "--sheet=" counts as a missing value, while --bank followed by an empty argument has one and
  // gets a message of its own. Names must match whole, so --banks=x does not pass for --bank.
  const Case cases[] = {
      {{"--bank"}, "--bank: 1 required FILE missing"},
      {{"--force", "--out"}, "--out: 1 required DIR missing"},
      {{"--sheet="}, "--sheet: 1 required FILE missing"},
      {{"--bank", ""}, "--bank: needs a path that is not empty"},
      {{"--frce"}, "The following argument was not expected: --frce"},
      {{"--force=yes"}, "force was given a disallowed flag override"},
      {{"--banks=x"}, "The following argument was not expected: --banks=x"},
      {{"-f"}, "The following argument was not expected: -f"},
      {{"mugstore.s5"}, "The following argument was not expected: mugstore.s5"},
      {{"--out", "o", "extra"}, "The following argument was not expected: extra"},
  };
  for (const Case& c : cases) {
    ExportOptions options;
    options.bank = "untouched";
    const companion::ParseResult result = ParseExportOptions(c.arguments, "/x", &options);
    EXPECT_EQ(companion::ParseOutcome::kError, result.outcome) << c.error;
    // The table holds only the middle of the message; the program's name and the closing hint are
    // the same for each error.
    EXPECT_EQ("mugexport: " + c.error + "\nTry \"mugexport --help\".\n", result.text);
    EXPECT_EQ("untouched", options.bank) << c.error;
  }
}

}  // namespace
