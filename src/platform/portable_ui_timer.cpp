// The timers of the portable user-interface loop. Their settings live in the
// loop's core, under its lock, so the user-interface thread sees a change at
// once and a worker may change them too.
#include <algorithm>
#include <utility>

#include "ui_loop_core.h"

namespace vk::platform::detail {
namespace {

class PortableUiTimer final : public UiTimer {
 public:
  explicit PortableUiTimer(std::shared_ptr<UiLoopCore> core)
      : core_(std::move(core)), state_(std::make_shared<TimerState>()) {
    std::lock_guard lock(core_->mutex);
    state_->owner = this;
    core_->timers.push_back(state_);
  }

  ~PortableUiTimer() override {
    std::lock_guard lock(core_->mutex);
    state_->owner = nullptr;
    auto& timers = core_->timers;
    timers.erase(std::remove(timers.begin(), timers.end(), state_), timers.end());
    core_->TimersChangedLocked();
  }

  void SetInterval(std::uint32_t milliseconds) override {
    std::lock_guard lock(core_->mutex);
    state_->interval = milliseconds;
    if (state_->enabled) Restart();
  }

  std::uint32_t Interval() const override {
    std::lock_guard lock(core_->mutex);
    return state_->interval;
  }

  void SetEnabled(bool enabled) override {
    std::lock_guard lock(core_->mutex);
    state_->enabled = enabled;
    if (enabled) Restart();
    core_->TimersChangedLocked();
  }

  bool Enabled() const override {
    std::lock_guard lock(core_->mutex);
    return state_->enabled;
  }

  void SetTag(int tag) override {
    std::lock_guard lock(core_->mutex);
    state_->tag = tag;
  }

  int Tag() const override {
    std::lock_guard lock(core_->mutex);
    return state_->tag;
  }

  void SetHandler(std::function<void(UiTimer&)> handler) override {
    auto made = std::make_shared<std::function<void(UiTimer&)>>(std::move(handler));
    {
      std::lock_guard lock(core_->mutex);
      std::swap(state_->handler, made);
    }
    // The old handler dies here, outside the lock; a firing in progress keeps
    // its own reference.
  }

 private:
  void Restart() {
    state_->due = core_->NowLocked() + state_->interval;
    core_->TimersChangedLocked();
  }

  std::shared_ptr<UiLoopCore> core_;
  std::shared_ptr<TimerState> state_;
};

}  // namespace

std::unique_ptr<UiTimer> MakeTimer(std::shared_ptr<UiLoopCore> core) {
  return std::make_unique<PortableUiTimer>(std::move(core));
}

}  // namespace vk::platform::detail
