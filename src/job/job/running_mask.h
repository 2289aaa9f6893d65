#pragma once
// The running mask: bit i set while row i's job has been started and has not
// finished. Shared by the run control and the jobs under the "ThreadMap"
// mutex, which the main window creates at start-up.
#include <atomic>
#include <cstdint>

#include "platform/named_mutex.h"

namespace vk::job {

class RunningMask {
 public:
  // Without a mutex (a station that could not create it) a plain lock-free
  // word stands in, so a run still works.
  explicit RunningMask(platform::NamedMutex* threadMap) : threadMap_(threadMap) {}
  // The window creates the mutex after the mask; set it before any job runs.
  void UseMutex(platform::NamedMutex* threadMap) { threadMap_ = threadMap; }

  void Set(int row);
  void Clear(int row);
  std::uint32_t Snapshot() const;

 private:
  platform::NamedMutex* threadMap_;
  // Atomic as well, so a station without the mutex never races.
  std::atomic<std::uint32_t> bits_{0};
};

}  // namespace vk::job
