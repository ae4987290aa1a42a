/*
 * Sends text through stdio's buffer, where what Write leaves may wait until LineEnd flushes it.
 */
#include "platform/console.h"

#include <cstdio>

namespace console {

void Write(const char* text) { std::fputs(text, stdout); }

void LineEnd() {
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Pause() { static_cast<void>(std::getchar()); }

}  // namespace console
