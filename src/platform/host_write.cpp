/*
 * Writes a whole buffer to a file descriptor, going on after short writes and signal interruptions
 * until every byte is out.
 */
#include "platform/host_write.h"

#include <unistd.h>

#include <cerrno>

namespace vk::platform {

bool WriteAll(int fd, const void* data, std::size_t length) {
  const auto* from = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, from + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure, so a descriptor that takes nothing cannot spin the loop
    // forever.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace vk::platform
