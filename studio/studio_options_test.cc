/*
 * Checks ParseStudioOptions through its return value and the struct it fills. One table holds
 * command lines that must be taken, with the value of each field; a second holds lines that must
 * be refused, with the exact error text. The last test asks for the help, which ends in kShown
 * instead of kRun.
 */
#include "studio/studio_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

TEST(StudioOptions, TheBankTheOtherBankAndThePort) {
  struct Case {
    std::vector<std::string> arguments;
    std::string bank, compare;
    int port;
    bool open_browser;
  };
  const std::string beside = platform::JoinPath("/opt/mug", "mugstore.s5");
  // The last row gives --compare twice: the later value replaces the first and is no error.
  const Case cases[] = {
      {{}, beside, "", 0, true},
      {{"--bank", "b.s5", "--no-browser"}, "b.s5", "", 0, false},
      {{"--compare", "old/mugstore.s5"}, beside, "old/mugstore.s5", 0, true},
      {{"--compare=other bank.s5", "--bank=b.s5", "--port", "8080"},
       "b.s5",
       "other bank.s5",
       8080,
       true},
      {{"--compare", "first.s5", "--compare", "second.s5"}, beside, "second.s5", 0, true},
  };
  for (const Case& c : cases) {
    StudioOptions options;
    const companion::ParseResult result = ParseStudioOptions(c.arguments, "/opt/mug", &options);
    const std::string context = c.arguments.empty() ? "(none)" : c.arguments[0];
    // The fields are set only on kRun, so the checks below mean nothing without it.
    ASSERT_EQ(companion::ParseOutcome::kRun, result.outcome) << result.text;
    EXPECT_EQ(c.bank, options.bank) << context;
    EXPECT_EQ(c.compare, options.compare) << context;
    EXPECT_EQ(c.port, options.port) << context;
    EXPECT_EQ(c.open_browser, options.open_browser) << context;
  }
}

TEST(StudioOptions, RefusesWhatItDoesNotKnow) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // "--compare=" counts as an option without a value, while a separate empty argument is a value,
  // which NonEmptyPath refuses; hence two messages. 65536 is one past the highest port.
  const Case cases[] = {
      {{"--compare"}, "--compare: 1 required FILE missing"},
      {{"--compare="}, "--compare: 1 required FILE missing"},
      {{"--compare", ""}, "--compare: needs a path that is not empty"},
      {{"--bank", ""}, "--bank: needs a path that is not empty"},
      {{"--port", "65536"}, "--port: Value 65536 not in range 0 to 65535"},
      {{"other.s5"}, "The following argument was not expected: other.s5"},
  };
  for (const Case& c : cases) {
    StudioOptions options;
    // A marker that must survive a refused command line.
    options.compare = "untouched";
    const companion::ParseResult result = ParseStudioOptions(c.arguments, "/x", &options);
    EXPECT_EQ(companion::ParseOutcome::kError, result.outcome) << c.error;
    EXPECT_EQ("mugstudio: " + c.error + "\nTry \"mugstudio --help\".\n", result.text);
    EXPECT_EQ("untouched", options.compare) << c.error;
  }
}

TEST(StudioOptions, HelpNamesTheOtherBank) {
  StudioOptions options;
  const companion::ParseResult result = ParseStudioOptions({"--help"}, "/x", &options);
  EXPECT_EQ(companion::ParseOutcome::kShown, result.outcome);
  EXPECT_EQ(0u, result.text.find("Usage: mugstudio [--bank FILE] [--compare FILE] [--port N]"))
      << result.text;
  EXPECT_NE(std::string::npos, result.text.find("it is never written")) << result.text;
}

}  // namespace
