#include "converter/face_number.h"

#include "bank/bank_format.h"
#include "messages/message_codes.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a group of digits, or kFaceCount + 1 for any value above
// kFaceCount, so that no group overflows.
int32_t CappedValue(const std::string& digits) {
  int32_t value = 0;
  for (char c : digits) {
    // value is at most kFaceCount here, so the step gives at most 783 * 10 + 9 = 7839 and cannot
    // overflow. Leading zeros keep it at 0, however many there are.
    value = value * 10 + (c - '0');
    if (value > kFaceCount) return kFaceCount + 1;
  }
  return value;
}

/// The digits' face number; false, with the reason (from the name, or
/// typed), when they are none.
bool InRange(const std::string& digits, int32_t* face_number, std::string* reason, bool typed) {
  const int32_t value = CappedValue(digits);
  if (value < 1 || value > kFaceCount) {
    *reason = messages::Text(typed ? msg::convert_typed_number_out_of_range(digits)
                                   : msg::convert_name_number_out_of_range(digits));
    return false;
  }
  *face_number = value;
  return true;
}

}  // namespace

NameNumber FaceNumberFromName(const std::string& path, int32_t* face_number, std::string* reason) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // The extension: from the last dot, unless the name starts with it.
  const std::size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  std::size_t end = base.size();
  while (end > 0 && !IsDigit(base[end - 1])) --end;
  std::size_t begin = end;
  while (begin > 0 && IsDigit(base[begin - 1])) --begin;
  if (begin == end) {
    *reason = messages::Text(msg::convert_no_number_in_name());
    return NameNumber::kNone;
  }
  return InRange(base.substr(begin, end - begin), face_number, reason, false)
             ? NameNumber::kFound
             : NameNumber::kOutOfRange;
}

bool FaceNumberFromAnswer(const std::string& answer, int32_t* face_number, std::string* reason) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t begin = 0, end = answer.size();
  while (begin < end && blank(answer[begin])) ++begin;
  while (end > begin && blank(answer[end - 1])) --end;
  const std::string digits = answer.substr(begin, end - begin);
  if (digits.empty()) {
    *reason = messages::Text(msg::convert_no_number_given());
    return false;
  }
  for (char c : digits) {
    if (!IsDigit(c)) {
      *reason = messages::Text(msg::convert_not_face_number(digits));
      return false;
    }
  }
  return InRange(digits, face_number, reason, true);
}
