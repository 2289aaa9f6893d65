#include "platform/host_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/host_errors.h"
#include "platform/host_path.h"

namespace vk::platform {

HostFolderLock& HostFolderLock::operator=(HostFolderLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

std::uint32_t HostFolderLock::Acquire(std::string_view folder) {
  Release();
  const auto host = HostPath(folder);
  if (!host) return err::kInvalidName;
  // The folder itself is locked: it needs no write permission and leaves no
  // file behind, and every path to the folder meets the same lock.
  const int fd = ::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? err::kPathNotFound : PlatformErrorFromErrno(errno);
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? err::kSharingViolation : PlatformErrorFromErrno(error);
  }
  fd_ = fd;
  return err::kSuccess;
}

void HostFolderLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace vk::platform
