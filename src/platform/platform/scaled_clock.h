#pragma once
// A clock on the host's monotonic clock whose station time runs `scale` times
// slower than real time: scale 1.0 is real time, 0.01 makes every station
// millisecond last 10 real microseconds. The tick counter starts at
// `startTick` and wraps at 32 bits like the platform's.
#include <chrono>
#include <cstdint>
#include <ctime>

#include "platform/clock.h"

namespace vk::platform {

// The speeds a station can run at: ten thousand times faster than real time
// down to a hundred times slower. Beyond them a station millisecond no longer
// fits the clock's arithmetic (or never passes).
inline constexpr double kMinTimeScale = 0.0001;
inline constexpr double kMaxTimeScale = 100.0;

// A scale outside the range above takes its nearest end; one that is not a
// positive number is real time.
class ScaledClock final : public Clock {
 public:
  explicit ScaledClock(double scale = 1.0, std::uint32_t startTick = 0);

  std::uint32_t TickCount() override;
  LocalTime Now() override;
  void Sleep(std::uint32_t milliseconds) override;
  std::chrono::nanoseconds RealDuration(std::uint32_t milliseconds) const override;

  double Scale() const { return scale_; }

 private:
  std::uint64_t StationMilliseconds() const;

  double scale_;
  std::uint32_t startTick_;
  std::chrono::steady_clock::time_point origin_;
  std::time_t wallOrigin_;
};

}  // namespace vk::platform
