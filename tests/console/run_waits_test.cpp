// The run's waits and times as the window shows them: the power-on wait's
// count-down ("mpDelay"), the elapsed time, and station milliseconds of a
// wall-clock wait.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../platform/manual_clock.h"
#include "../station/station_builder.h"
#include "platform/scaled_clock.h"
#include "run_control_fixture.h"

namespace vk::console::testing {
namespace {

using vk::testing::BuiltinStation;

// The window's clock moves 100 ms each time the wait shows its text (once per
// look), so what the wait shows depends on its arithmetic alone.
class MpDelayTest : public RunControlTest {
 protected:
  void StartAt(std::uint32_t tick) {
    clock_source_ = std::make_unique<platform::testing::ManualClock>(tick);
    clock_ = clock_source_.get();
    Start(BuiltinStation("usb-bridge"), kPlanIni);
    statusChanged_ = [this] {
      const std::string& text = Form().LB_Status1.caption;
      if (texts_.empty() || texts_.back() != text) texts_.push_back(text);
      clock_source_->Advance(100);
    };
  }
  void TearDown() override { station_.reset(); }  // before the clock it reads

  std::unique_ptr<platform::testing::ManualClock> clock_source_;
  std::vector<std::string> texts_;
};

const std::vector<std::string> kEightToOne{"Wait device Power On: 8", "Wait device Power On: 7",
                                           "Wait device Power On: 6", "Wait device Power On: 5",
                                           "Wait device Power On: 4", "Wait device Power On: 3",
                                           "Wait device Power On: 2", "Wait device Power On: 1"};

TEST_F(MpDelayTest, CountsWholeSecondsDown) {
  StartAt(5000);
  const std::uint32_t start = clock_source_->TickCount();
  Run().mpDelay(8000);
  EXPECT_EQ(texts_, kEightToOne);
  // It returns at the first look with less than a second left.
  EXPECT_EQ(clock_source_->TickCount() - start, 7100u);

  texts_.clear();
  const std::uint32_t again = clock_source_->TickCount();
  Run().mpDelay(950);
  EXPECT_TRUE(texts_.empty());
  EXPECT_EQ(clock_source_->TickCount(), again);
}

TEST_F(MpDelayTest, SurvivesTheTickCounterWrapping) {
  // The tick counter wraps 3 s into the wait.
  StartAt(0xFFFFFFFFu - 3000u);
  const std::uint32_t start = clock_source_->TickCount();
  Run().mpDelay(8000);
  EXPECT_EQ(texts_, kEightToOne);
  EXPECT_EQ(clock_source_->TickCount() - start, 7100u);
}

TEST(ElapsedTime, IsShownAsHoursMinutesSeconds) {
  EXPECT_EQ(ElapsedTimeText(0), "Time: 0:00:00");
  EXPECT_EQ(ElapsedTimeText(3725), "Time: 1:02:05");
  EXPECT_EQ(ElapsedTimeText(86399), "Time: 23:59:59");
}

// The wait for the count-down to begin is wall-clock time: on a fast station
// clock it spans that many more station milliseconds.
TEST(StationMilliseconds, SpanTheWallClockTimeAtEverySpeed) {
  struct Case {
    double scale;
    std::uint32_t station;
  };
  for (const Case c : {Case{1.0, 10000}, Case{0.01, 1000000}, Case{0.005, 2000000}, Case{0.0001, 100000000}}) {
    platform::ScaledClock clock(c.scale);
    EXPECT_EQ(StationMilliseconds(clock, std::chrono::milliseconds(10000)), c.station) << c.scale;
  }
}

}  // namespace
}  // namespace vk::console::testing
