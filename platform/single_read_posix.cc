/*
 * Measures an opened file and reads it once, closing the descriptor whether or not that succeeds.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/single_read.h"

namespace platform {

long ReadWithOneRequest(const char* path, uint8_t* buffer, std::size_t size) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  // Stays -1 if fstat fails, the same result as a failed read.
  ssize_t read = -1;
  if (::fstat(fd, &info) == 0) {
    const auto length = static_cast<std::size_t>(info.st_size < 0 ? 0 : info.st_size);
    read = ::read(fd, buffer, length < size ? length : size);
  }
  ::close(fd);
  return static_cast<long>(read);
}

}  // namespace platform
