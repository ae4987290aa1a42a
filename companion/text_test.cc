/*
 * Compares whole sentences from companion::WroteAndKept: each noun follows its own count, with 0
 * taking the plural, and the hint at --force shows when something was kept and force is off, as
 * "it" for one and "them" for more.
 */
#include "companion/text.h"

#include <gtest/gtest.h>

namespace {

TEST(CompanionText, CountsAgreeWithTheirNouns) {
  struct Case {
    long written, kept;
    bool force;
    const char* line;
  };
  const Case cases[] = {
      {0, 0, false, "Wrote 0 face bitmaps and left 0 existing ones alone"},
      {1, 0, false, "Wrote 1 face bitmap and left 0 existing ones alone"},
      {2, 1, false, "Wrote 2 face bitmaps and left 1 existing one alone (--force replaces it)"},
      {1, 3, false, "Wrote 1 face bitmap and left 3 existing ones alone (--force replaces them)"},
      {1, 1, true, "Wrote 1 face bitmap and left 1 existing one alone"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.line, companion::WroteAndKept(c.written, c.kept, c.force)) << c.line;
  }
}

}  // namespace
