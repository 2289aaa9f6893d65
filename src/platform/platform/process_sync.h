#pragma once
// Named mutexes shared by everything in this process: every mutex created with
// the same name is the same recursive mutex.
#include <cstddef>

#include "platform/clock.h"
#include "platform/named_mutex.h"

namespace vk::platform {

class ProcessSynchronization final : public Synchronization {
 public:
  explicit ProcessSynchronization(const Clock& clock) : clock_(clock) {}
  std::unique_ptr<NamedMutex> CreateNamedMutex(std::string_view name) override;
  // Names that have at least one live handle, across the whole process.
  static std::size_t LiveNameCount();

 private:
  const Clock& clock_;
};

}  // namespace vk::platform
