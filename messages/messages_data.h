// The catalogues as the build makes them into the programs
// (messages/make_messages.cc writes messages_data.cc from en.json and
// ja.json): one entry a code, in the codes' order.
#pragma once

#include <cstddef>

namespace messages::data {

struct Entry {
  const char* code;
  const char* en;
  const char* ja;
};

extern const Entry kEntries[];
extern const std::size_t kEntryCount;

}  // namespace messages::data
