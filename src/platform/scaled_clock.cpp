/*
 * Maps real elapsed time onto station time: station milliseconds are real milliseconds divided by
 * the scale, so tick counts, time of day and sleeps speed up or slow down together. For example,
 * with scale 0.5, one real second reads as 2000 station milliseconds.
 */
#include "platform/scaled_clock.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace vk::platform {
namespace {

// Zero, negative and NaN scales fall back to 1.0, which is real speed; any other value is clamped
// into the allowed range.
double SaneScale(double scale) {
  if (std::isnan(scale) || scale <= 0) return 1.0;
  return std::clamp(scale, kMinTimeScale, kMaxTimeScale);
}

}  // namespace

ScaledClock::ScaledClock(double scale, std::uint32_t startTick)
    : scale_(SaneScale(scale)),
      startTick_(startTick),
      origin_(std::chrono::steady_clock::now()),
      wallOrigin_(std::time(nullptr)) {}

std::uint64_t ScaledClock::StationMilliseconds() const {
  const auto real = std::chrono::steady_clock::now() - origin_;
  const double ms = std::chrono::duration<double, std::milli>(real).count() / scale_;
  return static_cast<std::uint64_t>(ms);
}

std::uint32_t ScaledClock::TickCount() {
  // The cast wraps the sum at 2^32, as a 32-bit tick count does, counting on from startTick.
  return static_cast<std::uint32_t>(startTick_ + StationMilliseconds());
}

LocalTime ScaledClock::Now() {
  // Time of day advances with station time from the moment the clock started.
  const std::uint64_t ms = StationMilliseconds();
  const std::time_t t = wallOrigin_ + static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  LocalTime lt;
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.dayOfWeek = tm.tm_wday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  lt.millisecond = static_cast<int>(ms % 1000);
  return lt;
}

void ScaledClock::Sleep(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(RealDuration(milliseconds));
}

std::chrono::nanoseconds ScaledClock::RealDuration(std::uint32_t milliseconds) const {
  // The product is computed in double, so a large uint32 cannot wrap. With scale 0.5, 100 station
  // ms becomes 50,000,000 ns of real time.
  return std::chrono::nanoseconds(static_cast<std::int64_t>(milliseconds * 1e6 * scale_));
}

}  // namespace vk::platform
