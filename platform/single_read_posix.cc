#include <fcntl.h>
#include <unistd.h>

#include "platform/single_read.h"

namespace platform {

long ReadWithOneRequest(const char* path, uint8_t* buffer, std::size_t size) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const ssize_t read = ::read(fd, buffer, size);
  ::close(fd);
  return static_cast<long>(read);
}

}  // namespace platform
