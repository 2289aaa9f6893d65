#include "platform/process_sync.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace vk::platform {
namespace {

// The state every handle of one name shares. Ownership is per thread, not per
// handle: two handles of one name locked by one thread nest.
class SharedMutex {
 public:
  explicit SharedMutex(std::string name) : name_(std::move(name)) {}
  ~SharedMutex();

  bool Lock(std::chrono::nanoseconds realWait, bool forever) {
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    if (count_ > 0 && owner_ == self) {
      ++count_;
      return true;
    }
    const auto free = [this] { return count_ == 0; };
    if (forever) {
      released_.wait(lock, free);
    } else if (!released_.wait_for(lock, realWait, free)) {
      return false;
    }
    owner_ = self;
    count_ = 1;
    return true;
  }

  void Unlock() {
    std::lock_guard lock(mutex_);
    // Releasing a mutex this thread does not hold does nothing.
    if (count_ == 0 || owner_ != std::this_thread::get_id()) return;
    if (--count_ == 0) released_.notify_one();
  }

 private:
  std::string name_;
  std::mutex mutex_;
  std::condition_variable released_;
  std::thread::id owner_;
  unsigned long count_ = 0;
};

// Live names only: a name's entry goes when its last handle does.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<SharedMutex>, std::less<>> names;
};

Registry& TheRegistry() {
  // Never destroyed, so handles that outlive static destruction stay safe.
  static Registry* registry = new Registry;
  return *registry;
}

SharedMutex::~SharedMutex() {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  const auto it = registry.names.find(name_);
  // The entry may already name a newer mutex made after this one expired.
  if (it != registry.names.end() && it->second.expired()) registry.names.erase(it);
}

std::shared_ptr<SharedMutex> Acquire(std::string_view name) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.names.find(name);
  if (it != registry.names.end()) {
    if (auto live = it->second.lock()) return live;
  }
  auto made = std::make_shared<SharedMutex>(std::string(name));
  registry.names.insert_or_assign(std::string(name), made);
  return made;
}

class ProcessMutex final : public NamedMutex {
 public:
  ProcessMutex(std::shared_ptr<SharedMutex> shared, const Clock& clock)
      : shared_(std::move(shared)), clock_(clock) {}

  bool Lock(std::uint32_t milliseconds) override {
    const bool forever = milliseconds == kWaitForever;
    return shared_->Lock(forever ? std::chrono::nanoseconds{0} : clock_.RealDuration(milliseconds), forever);
  }
  void Unlock() override { shared_->Unlock(); }

 private:
  std::shared_ptr<SharedMutex> shared_;
  const Clock& clock_;
};

}  // namespace

std::unique_ptr<NamedMutex> ProcessSynchronization::CreateNamedMutex(std::string_view name) {
  return std::make_unique<ProcessMutex>(Acquire(name), clock_);
}

std::size_t ProcessSynchronization::LiveNameCount() {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.names.size();
}

}  // namespace vk::platform
