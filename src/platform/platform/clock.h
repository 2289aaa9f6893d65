#pragma once
// All time of the station: tick count, time of day and sleeps. A back end may
// run its time faster than real time (the simulated machine's speed factor);
// RealDuration tells how long a span of station time lasts on the wall clock,
// for waits that block on something else than Sleep.
#include <chrono>
#include <cstdint>

namespace vk::platform {

struct LocalTime {
  int year = 0, month = 0, day = 0, dayOfWeek = 0;  // dayOfWeek 0 = Sunday
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since start, 32 bits, wrapping.
  virtual std::uint32_t TickCount() = 0;
  virtual LocalTime Now() = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
  virtual std::chrono::nanoseconds RealDuration(std::uint32_t milliseconds) const = 0;
};

// Milliseconds from `start` to `now` on the wrapping tick counter.
inline std::uint32_t TicksSince(std::uint32_t start, std::uint32_t now) { return now - start; }

}  // namespace vk::platform
