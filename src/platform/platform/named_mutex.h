#pragma once
// Named mutexes and the threads they guard. Like the platform's, a mutex is recursive for the thread that
// holds it, and every mutex created with the same name is the same mutex.
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/worker_thread.h"

namespace vk::platform {

inline constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;

class NamedMutex {
 public:
  virtual ~NamedMutex() = default;
  // Waits up to `milliseconds` of station time; true when it is held.
  virtual bool Lock(std::uint32_t milliseconds = kWaitForever) = 0;
  virtual void Unlock() = 0;
};

class Synchronization {
 public:
  virtual ~Synchronization() = default;
  virtual std::unique_ptr<NamedMutex> CreateNamedMutex(std::string_view name) = 0;
  // Where the station's worker threads come from.
  virtual ThreadStarter& Threads() { return HostThreads(); }
};

}  // namespace vk::platform
