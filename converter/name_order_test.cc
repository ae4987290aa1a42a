#include "converter/name_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The names in the order the studio's page sorts them (its own test checks
// the page against the same list).
const std::vector<std::string> kPageOrder = {
#include "name_order.inc"
};

TEST(NameOrder, IsTheStudioPagesOrder) {
  ASSERT_GT(kPageOrder.size(), 50u);
  std::vector<std::string> reversed(kPageOrder.rbegin(), kPageOrder.rend());
  std::vector<std::string> rotated = kPageOrder;
  std::rotate(rotated.begin(), rotated.begin() + rotated.size() / 2, rotated.end());
  for (std::vector<std::string>* names : {&reversed, &rotated}) {
    SortByName(names);
    EXPECT_EQ(kPageOrder, *names);
  }
  for (std::size_t i = 1; i < kPageOrder.size(); ++i) {
    EXPECT_LT(CompareNames(kPageOrder[i - 1], kPageOrder[i]), 0)
        << kPageOrder[i - 1] << " | " << kPageOrder[i];
    EXPECT_GT(CompareNames(kPageOrder[i], kPageOrder[i - 1]), 0)
        << kPageOrder[i] << " | " << kPageOrder[i - 1];
  }
}

TEST(NameOrder, WhatThePageTakesAsAlikeAndWhatItNeverSees) {
  struct Case {
    const char* first;
    const char* second;
    int order;  // of first against second
  };
  const Case cases[] = {
      // Alike for the page: leading zeros and control characters count for
      // nothing.
      {"0042.png", "42.png", 0},
      {"a01b.png", "a1b.png", 0},
      {"a00.png", "a0.png", 0},
      {"a\x01"
       "b.png",
       "ab.png", 0},
      // Numbers of any length.
      {"123456789012345678901234567890.png", "123456789012345678901234567891.png", -1},
      {"9.png", "0000000000000000000000000010.png", -1},
      // No UTF-8: after every character, byte by byte.
      {"\xFF.png", "\xE9\xA1\x94.png", 1},
      {"\xC3.png", "\xC3\xA9.png", 1},
      {"\xED\xA0\x80.png", "\xF4\x8F\xBF\xBF.png", 1},  // a surrogate's bytes
      {"\xFE.png", "\xFF.png", -1},
  };
  for (const Case& c : cases) {
    const int order = CompareNames(c.first, c.second);
    EXPECT_EQ(c.order, (order > 0) - (order < 0)) << c.first << " | " << c.second;
    const int back = CompareNames(c.second, c.first);
    EXPECT_EQ(-c.order, (back > 0) - (back < 0)) << c.second << " | " << c.first;
  }
}

TEST(NameOrder, SortsPathsByTheirNamesAndAlikeNamesByTheirPaths) {
  std::vector<std::string> paths = {"z/a10.png", "scans\\b.png", "scans/a9.png", "0042.png",
                                    "y/42.png",  "42.png",       "x/42.png"};
  SortByName(&paths);
  const std::vector<std::string> expected = {"0042.png",     "42.png",    "x/42.png",    "y/42.png",
                                             "scans/a9.png", "z/a10.png", "scans\\b.png"};
  EXPECT_EQ(expected, paths);
}

}  // namespace
