#include "converter/name_order.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// What a character (or a number) weighs first: blanks, punctuation and
// signs from 1, in the order of kPunctuation; any number; the letters a to
// z, each followed by the letters of its own that come after it (ŋ after
// n); then the other characters by code point, and last the bytes that are
// no UTF-8.
constexpr uint32_t kNumber = 100;
constexpr uint32_t kLetterA = 101;
constexpr uint32_t kOther = 200;
constexpr uint32_t kNotUtf8 = kOther + 0x110000;

// The page's collation puts blanks, punctuation and signs in this order
// (÷ and × after +); the other control characters count for nothing.
constexpr std::u32string_view kPunctuation =
    U"\t\n\v\f\r _-,;:!?.'\"()[]{}@*/\\&#%`^+\u00F7\u00D7<=>|~$";

// The letters U+00C0 to U+017F, two characters each: the letter (or the two
// letters) that the collation takes it for, in capitals for a capital;
// a letter and "+" for one of its own after that letter (þ after z);
// blank for the signs (punctuation) and ŉ, which comes with the other
// characters.
constexpr std::string_view kLatin =
    "A A A A A A AEC E E E E I I I I "   // U+00C0
    "D N O O O O O   O U U U U Y Z+ss"   // U+00D0
    "a a a a a a aec e e e e i i i i "   // U+00E0
    "d n o o o o o   o u u u u y z+y "   // U+00F0
    "A a A a A a C c C c C c C c D d "   // U+0100
    "D d E e E e E e E e E e G g G g "   // U+0110
    "G g G g H h H h I i I i I i I i "   // U+0120
    "I i+IJijJ j K k q+L l L l L l L "   // U+0130
    "l L l N n N n N n   N+n+O o O o "   // U+0140
    "O o OEoeR r R r R r S s S s S s "   // U+0150
    "S s T t T t T+t+U u U u U u U u "   // U+0160
    "U u U u W w Y y Y Z z Z z Z z s ";  // U+0170

// The same letters' accents, one character each (0 to 9, then a): the
// place of the accented letter among those of its first letter, where the
// plain letter is 0 (á 1, à 2, ..., æ 10 among the a's), a capital's the
// same as its small letter's; "~" for none, but another form of the plain
// letters (ĳ), which comes after them where names are otherwise alike.
constexpr std::string_view kLatinAccents =
    "214765a521462145"   // U+00C0
    "3321475 82146105"   // U+00D0
    "214765a521462145"   // U+00E0
    "3321475 82146103"   // U+00F0
    "9933881122443311"   // U+0100
    "2299337788552211"   // U+0110
    "3344112266993388"   // U+0120
    "70~~111101133225"   // U+0130
    "544114422 009933"   // U+0140
    "66aa113322112244"   // U+0150
    "3322110088aa3355"   // U+0160
    "7799112231133226";  // U+0170

// What tells names apart last, in this order.
constexpr uint8_t kSmall = 0;
constexpr uint8_t kSmallForm = 1;  // ĳ
constexpr uint8_t kCapital = 2;
constexpr uint8_t kCapitalForm = 3;  // Ĳ

/// One step of a name's order: a character, or a whole number.
struct Element {
  uint32_t primary = 0;
  std::string_view digits;  // a number's digits, without their leading zeros
  uint32_t accent = 0;      // 0, or the letter's accent (kLatinAccents)
  uint8_t form = kSmall;
};

uint32_t LetterWeight(char letter) {
  return kLetterA + 2 * static_cast<uint32_t>(letter - (letter >= 'a' ? 'a' : 'A'));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The code point of the UTF-8 sequence at name[at], and its length; false
// for a byte that begins none.
bool Decode(std::string_view name, std::size_t at, uint32_t* code_point, std::size_t* length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(name[i]); };
  const unsigned char lead = byte(at);
  std::size_t count = 0;
  uint32_t value = 0, least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 1, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 2, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 3, value = lead & 0x07, least = 0x10000;
  } else {
    return false;
  }
  for (std::size_t i = 1; i <= count; ++i) {
    if (at + i >= name.size() || (byte(at + i) & 0xC0) != 0x80) return false;
    value = value << 6 | (byte(at + i) & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *code_point = value;
  *length = count + 1;
  return true;
}

// A character beyond the Latin letters: Greek and Cyrillic capitals weigh
// as their small letters.
Element OtherCharacter(uint32_t c) {
  uint32_t small = c;
  if ((c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F)) {
    small = c + 0x20;
  } else if (c >= 0x400 && c <= 0x40F) {
    small = c + 0x50;
  }
  Element element;
  element.primary = kOther + small;
  element.form = small != c ? kCapital : kSmall;
  return element;
}

std::vector<Element> Elements(std::string_view name) {
  std::vector<Element> elements;
  for (std::size_t i = 0; i < name.size();) {
    const char c = name[i];
    Element element;
    if (IsDigit(c)) {
      std::size_t end = i;
      while (end < name.size() && IsDigit(name[end])) ++end;
      while (i + 1 < end && name[i] == '0') ++i;  // "007" is 7, "00" is 0
      element.primary = kNumber;
      element.digits = name.substr(i, end - i);
      elements.push_back(element);
      i = end;
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x80) {
      ++i;
      if (c >= 'a' && c <= 'z') {
        element.primary = LetterWeight(c);
      } else if (c >= 'A' && c <= 'Z') {
        element.primary = LetterWeight(c);
        element.form = kCapital;
      } else if (const std::size_t at = kPunctuation.find(static_cast<char32_t>(c));
                 at != std::u32string_view::npos) {
        element.primary = 1 + static_cast<uint32_t>(at);
      } else {
        continue;  // a control character
      }
      elements.push_back(element);
      continue;
    }
    uint32_t code_point = 0;
    std::size_t length = 0;
    if (!Decode(name, i, &code_point, &length)) {
      element.primary = kNotUtf8 + static_cast<unsigned char>(c);
      elements.push_back(element);
      ++i;
      continue;
    }
    i += length;
    if (const std::size_t at = kPunctuation.find(static_cast<char32_t>(code_point));
        at != std::u32string_view::npos) {
      element.primary = 1 + static_cast<uint32_t>(at);
      elements.push_back(element);
      continue;
    }
    if (code_point < 0xC0 || code_point > 0x17F) {
      elements.push_back(OtherCharacter(code_point));
      continue;
    }
    const std::size_t at = code_point - 0xC0;
    const std::string_view latin = kLatin.substr(at * 2, 2);
    if (latin[0] == ' ') {
      elements.push_back(OtherCharacter(code_point));
      continue;
    }
    const char accent = kLatinAccents[at];
    const bool capital = latin[0] >= 'A' && latin[0] <= 'Z';
    if (accent == '~') {
      element.form = capital ? kCapitalForm : kSmallForm;
    } else {
      element.form = capital ? kCapital : kSmall;
      element.accent = static_cast<uint32_t>(accent <= '9' ? accent - '0' : accent - 'a' + 10);
    }
    if (latin[1] == '+') {
      element.primary = LetterWeight(latin[0]) + 1;
      elements.push_back(element);
      continue;
    }
    // Two letters (æ): the accent goes with the first.
    for (const char letter : latin) {
      if (letter == ' ') continue;
      element.primary = LetterWeight(letter);
      elements.push_back(element);
      element.accent = 0;
    }
  }
  return elements;
}

int ComparePrimary(const Element& a, const Element& b) {
  if (a.primary != b.primary) return a.primary < b.primary ? -1 : 1;
  if (a.digits.size() != b.digits.size()) return a.digits.size() < b.digits.size() ? -1 : 1;
  return a.digits.compare(b.digits);
}

std::string_view BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string_view(path)
                                    : std::string_view(path).substr(slash + 1);
}

int Compare(std::string_view a, std::string_view b) {
  const std::vector<Element> first = Elements(a), second = Elements(b);
  const std::size_t common = std::min(first.size(), second.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (const int order = ComparePrimary(first[i], second[i]); order != 0)
      return order < 0 ? -1 : 1;
  }
  if (first.size() != second.size()) return first.size() < second.size() ? -1 : 1;
  for (std::size_t i = 0; i < common; ++i) {
    if (first[i].accent != second[i].accent) return first[i].accent < second[i].accent ? -1 : 1;
  }
  for (std::size_t i = 0; i < common; ++i) {
    if (first[i].form != second[i].form) return first[i].form < second[i].form ? -1 : 1;
  }
  return 0;
}

}  // namespace

int CompareNames(const std::string& a, const std::string& b) { return Compare(a, b); }

void SortByName(std::vector<std::string>* paths) {
  std::sort(paths->begin(), paths->end(), [](const std::string& a, const std::string& b) {
    int order = Compare(BaseName(a), BaseName(b));
    if (order == 0) order = Compare(a, b);
    return order != 0 ? order < 0 : a < b;
  });
}
