#pragma once
// Holds a folder for one station program: while one holder lives, every
// other (in this or another process) is refused. The system drops the hold
// with the process, so a killed station leaves nothing to clean up.
#include <cstdint>
#include <string_view>

namespace vk::platform {

class HostFolderLock {
 public:
  HostFolderLock() = default;
  HostFolderLock(HostFolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  HostFolderLock& operator=(HostFolderLock&& other) noexcept;
  HostFolderLock(const HostFolderLock&) = delete;
  HostFolderLock& operator=(const HostFolderLock&) = delete;
  ~HostFolderLock() { Release(); }

  // kSuccess; kPathNotFound when there is no such folder; kSharingViolation
  // when another holder has it; otherwise the platform error.
  [[nodiscard]] std::uint32_t Acquire(std::string_view folder);
  bool Held() const { return fd_ >= 0; }
  void Release();

 private:
  int fd_ = -1;
};

}  // namespace vk::platform
