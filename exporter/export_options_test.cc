#include "exporter/export_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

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
    std::string error;
    ASSERT_EQ(ParseOutcome::kRun, ParseExportOptions(c.arguments, exe, &options, &error)) << error;
    const std::string context = c.arguments.empty() ? "(none)" : c.arguments[0];
    EXPECT_EQ(c.bank, options.bank) << context;
    EXPECT_EQ(c.out, options.out) << context;
    EXPECT_EQ(c.sheet, options.sheet) << context;
    EXPECT_EQ(c.force, options.force) << context;
  }
}

TEST(ExportOptions, WithoutAnExecutableFolderUsesTheWorkingDirectory) {
  ExportOptions options;
  std::string error;
  ASSERT_EQ(ParseOutcome::kRun, ParseExportOptions({}, "", &options, &error));
  EXPECT_EQ("mugstore.s5", options.bank);
  EXPECT_EQ("mug_3bit", options.out);
  EXPECT_EQ("mugstore.png", options.sheet);
}

TEST(ExportOptions, HelpWinsOverTheRest) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, {"-h"}, {"--force", "--help", "--bank"}}) {
    ExportOptions options;
    std::string error;
    EXPECT_EQ(ParseOutcome::kHelp, ParseExportOptions(arguments, "/x", &options, &error))
        << arguments.back();
  }
  EXPECT_NE(std::string::npos, ExportUsage().find("--sheet FILE"));
}

TEST(ExportOptions, RefusesWhatItDoesNotKnow) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const Case cases[] = {
      {{"--bank"}, "--bank needs a path after it"},
      {{"--force", "--out"}, "--out needs a path after it"},
      {{"--sheet="}, "--sheet needs a path that is not empty"},
      {{"--bank", ""}, "--bank needs a path that is not empty"},
      {{"--frce"}, "unknown option \"--frce\""},
      {{"--force=yes"}, "unknown option \"--force=yes\""},
      {{"--banks=x"}, "unknown option \"--banks=x\""},
      {{"-f"}, "unknown option \"-f\""},
      {{"mugstore.s5"}, "unexpected argument \"mugstore.s5\""},
      {{"--out", "o", "extra"}, "unexpected argument \"extra\""},
  };
  for (const Case& c : cases) {
    ExportOptions options;
    options.bank = "untouched";
    std::string error;
    EXPECT_EQ(ParseOutcome::kError, ParseExportOptions(c.arguments, "/x", &options, &error))
        << c.error;
    EXPECT_EQ(c.error, error);
    EXPECT_EQ("untouched", options.bank) << c.error;
  }
}

}  // namespace
