/*
 * Runs two tables of texts through FaceNumberFromName and FaceNumberFromAnswer. A row whose face
 * is 0 expects a refusal with exactly its reason; the other rows expect that number, and their
 * reason is not compared. 0 can serve as the mark because it is no face number.
 */
#include "converter/face_number.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FaceNumber, IsTheLastGroupOfDigitsInTheBaseName) {
  struct Case {
    const char* name;
    int32_t face;  // 0: refused
    const char* reason;
  };
  // The value decides and not the length: 783 behind many zeros is found, 0000 is out of range.
  // "face 12 of 1000" fails on its last group, without falling back to 12.
  const Case cases[] = {
      {"0042.png", 42, ""},
      {"face 42.jpg", 42, ""},
      {"42.jpeg", 42, ""},
      {"1.bmp", 1, ""},
      {"783.png", 783, ""},
      {"0000000000000000000000000783.png", 783, ""},
      {"scan2024-07.png", 7, ""},
      {"a1b22c.png", 22, ""},
      {"photo.2.png", 2, ""},
      {"pictures/2023/face 5.jpg", 5, ""},
      {"pictures\\2023\\face 6.jpg", 6, ""},
      {"face7", 7, ""},
      {"FACE 0012.BMP", 12, ""},
      {"face.png", 0, "no face number in the name (give one with --face N)"},
      {"faces12/face.png", 0, "no face number in the name (give one with --face N)"},
      {"faces12\\face.png", 0, "no face number in the name (give one with --face N)"},
      {"face.j2k", 0, "no face number in the name (give one with --face N)"},
      {".png", 0, "no face number in the name (give one with --face N)"},
      {"", 0, "no face number in the name (give one with --face N)"},
      {"0.png", 0, "the number 0 in the name is no face number (1 to 783)"},
      {"0000.png", 0, "the number 0000 in the name is no face number (1 to 783)"},
      {"784.png", 0, "the number 784 in the name is no face number (1 to 783)"},
      {"face 12 of 1000.png", 0, "the number 1000 in the name is no face number (1 to 783)"},
      {"99999999999999999999999.png", 0,
       "the number 99999999999999999999999 in the name is no face number (1 to 783)"},
  };
  for (const Case& c : cases) {
    // -1 is no face number, so a result of kFound with nothing written fails the comparison below.
    int32_t face = -1;
    std::string reason;
    const NameNumber found = FaceNumberFromName(c.name, &face, &reason);
    // The first letter of the reason tells the two refusals apart: "no face number" is kNone, "the
    // number" is kOutOfRange. New reasons in the table must keep to this.
    const NameNumber expected = c.face != 0                       ? NameNumber::kFound
                                : std::string(c.reason)[0] == 'n' ? NameNumber::kNone
                                                                  : NameNumber::kOutOfRange;
    EXPECT_EQ(expected, found) << c.name;
    if (c.face != 0) {
      EXPECT_EQ(c.face, face) << c.name;
    } else {
      EXPECT_EQ(c.reason, reason) << c.name;
    }
  }
}

TEST(FaceNumber, FromAnAnswerOnTheConsole) {
  struct Case {
    const char* answer;
    int32_t face;  // 0: refused
    const char* reason;
  };
  // Unlike a name, an answer must be digits throughout once the blanks around it are gone, so
  // "face 9" and "4 2" are refused.
  const Case cases[] = {
      {"42", 42, ""},
      {"  7 \r", 7, ""},
      {"0783", 783, ""},
      {"", 0, "no face number given"},
      {"   ", 0, "no face number given"},
      {"0", 0, "the number 0 typed is no face number (1 to 783)"},
      {"784", 0, "the number 784 typed is no face number (1 to 783)"},
      {"-3", 0, "\"-3\" is no face number (1 to 783)"},
      {"4 2", 0, "\"4 2\" is no face number (1 to 783)"},
      {"face 9", 0, "\"face 9\" is no face number (1 to 783)"},
  };
  for (const Case& c : cases) {
    int32_t face = -1;
    std::string reason;
    const bool found = FaceNumberFromAnswer(c.answer, &face, &reason);
    // The quotes make an answer of blanks visible in the failure's text.
    EXPECT_EQ(c.face != 0, found) << '"' << c.answer << '"';
    if (c.face != 0) {
      EXPECT_EQ(c.face, face) << c.answer;
    } else {
      EXPECT_EQ(c.reason, reason) << c.answer;
    }
  }
}

}  // namespace
