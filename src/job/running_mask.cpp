#include "job/running_mask.h"

namespace vk::job {

namespace {
std::uint32_t Bit(int row) { return (row >= 0 && row < 32) ? (1u << row) : 0u; }

// Holds the "ThreadMap" mutex for one access when the station has it.
class MapLock {
 public:
  explicit MapLock(platform::NamedMutex* mutex) : mutex_(mutex) {
    if (mutex_ && !mutex_->Lock(platform::kWaitForever)) mutex_ = nullptr;
  }
  ~MapLock() {
    if (mutex_) mutex_->Unlock();
  }
  MapLock(const MapLock&) = delete;
  MapLock& operator=(const MapLock&) = delete;

 private:
  platform::NamedMutex* mutex_;
};
}  // namespace

void RunningMask::Set(int row) {
  MapLock lock(threadMap_);
  bits_.fetch_or(Bit(row));
}

void RunningMask::Clear(int row) {
  MapLock lock(threadMap_);
  bits_.fetch_and(~Bit(row));
}

std::uint32_t RunningMask::Snapshot() const {
  MapLock lock(threadMap_);
  return bits_.load();
}

}  // namespace vk::job
