#pragma once
// A clock that moves only when the test moves it, so timer tests need no
// real waiting. A station millisecond lasts a real microsecond.
#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/clock.h"

namespace vk::platform::testing {

class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::uint32_t startTick = 0) : tick_(startTick) {}
  std::uint32_t TickCount() override { return tick_.load(); }
  LocalTime Now() override { return {}; }
  void Sleep(std::uint32_t milliseconds) override { Advance(milliseconds); }
  std::chrono::nanoseconds RealDuration(std::uint32_t milliseconds) const override {
    return std::chrono::microseconds(milliseconds);
  }
  void Advance(std::uint32_t milliseconds) { tick_.fetch_add(milliseconds); }

 private:
  std::atomic<std::uint32_t> tick_;
};

}  // namespace vk::platform::testing
