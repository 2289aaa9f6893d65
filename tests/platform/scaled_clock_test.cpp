#include "platform/scaled_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vk::platform {
namespace {

TEST(ScaledClock, TickCounterWrapsAt32Bits) {
  ScaledClock clock(0.001, 0xFFFFFF00u);
  const std::uint32_t start = clock.TickCount();
  clock.Sleep(1000);
  const std::uint32_t now = clock.TickCount();
  EXPECT_LT(now, 0xFFFFFF00u) << "the counter should have wrapped";
  EXPECT_GE(TicksSince(start, now), 1000u);
}

TEST(ScaledClock, RealDurationFollowsTheScale) {
  struct Case {
    double scale;
    std::uint32_t stationMs;
    std::chrono::nanoseconds real;
  };
  using namespace std::chrono_literals;
  const Case cases[] = {
      {1.0, 1000, 1s},
      {0.001, 1000, 1ms},
      {0.01, 250, 2500us},
      {0.0, 5, 5ms},   // a scale that cannot be is real time
      {-2.0, 5, 5ms},
      {std::nan(""), 5, 5ms},
      // Out of range: the nearest speed the clock can keep, never a clock that
      // stands still or races (both hung the station).
      {1e-300, 1000, 100us},
      {1e300, 5, 500ms},
      {std::numeric_limits<double>::infinity(), 5, 500ms},
  };
  for (const auto& c : cases) {
    ScaledClock clock(c.scale);
    EXPECT_EQ(clock.RealDuration(c.stationMs), c.real) << "scale " << c.scale;
  }
}

}  // namespace
}  // namespace vk::platform
