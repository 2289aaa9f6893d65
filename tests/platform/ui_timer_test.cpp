/*
 * Tests the UiTimer objects made by PortableUiLoop::CreateTimer. A timer fires its handler on the
 * user-interface thread only while the loop is served, and at most once per pass however many
 * periods were missed. It fires only after one interval has passed since it was last enabled,
 * given an interval or fired. Most tests use a ManualClock that starts 128 ticks before the 32-bit
 * counter wraps, so due times are computed across the wrap. The last two tests use a ScaledClock
 * to show that Run and WaitForMessage wake for a due timer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "manual_clock.h"
#include "platform/portable_ui_loop.h"
#include "platform/scaled_clock.h"

namespace vk::platform {
namespace {

using testing::ManualClock;

class UiTimerTest : public ::testing::Test {
 protected:
  // A timer that counts its firings.
  std::unique_ptr<UiTimer> CountingTimer(std::uint32_t interval, int& fired) {
    auto timer = loop_.CreateTimer();
    timer->SetInterval(interval);
    // fired is held by reference, so the caller's counter must outlive the timer; each test keeps
    // both in its own body.
    timer->SetHandler([this, &fired](UiTimer&) {
      EXPECT_TRUE(loop_.IsUiThread());
      ++fired;
    });
    // Enabling comes last, so the first period starts from the interval just set.
    timer->SetEnabled(true);
    return timer;
  }

  ManualClock clock_{0xFFFFFF80u};  // the tick counter wraps during the tests
  PortableUiLoop loop_{clock_};
};

TEST_F(UiTimerTest, NewTimerIsIdle) {
  auto timer = loop_.CreateTimer();
  EXPECT_FALSE(timer->Enabled());
  // These are the defaults: disabled, a 1000 ms interval and tag 0.
  EXPECT_EQ(timer->Interval(), 1000u);
  EXPECT_EQ(timer->Tag(), 0);
  clock_.Advance(5000);
  loop_.ProcessPendingMessages();  // no handler, not enabled: nothing happens
}

TEST_F(UiTimerTest, FiresEveryIntervalOnlyWhileTheLoopIsServed) {
  int fired = 0;
  auto timer = CountingTimer(100, fired);
  clock_.Advance(99);
  loop_.ProcessPendingMessages();
  EXPECT_EQ(fired, 0);
  clock_.Advance(1);
  EXPECT_EQ(fired, 0) << "timers fire only while the loop is served";
  loop_.ProcessPendingMessages();
  // The timer fires exactly at 100 ticks, and only at the pass that follows the advance.
  EXPECT_EQ(fired, 1);
  loop_.ProcessPendingMessages();
  EXPECT_EQ(fired, 1) << "the next period has not passed";
  // 1000 ticks is ten periods, yet the pass gives only one firing.
  clock_.Advance(1000);
  loop_.ProcessPendingMessages();
  EXPECT_EQ(fired, 2) << "missed periods do not pile up";
}

TEST_F(UiTimerTest, HandlerGetsItsTimer) {
  auto timer = loop_.CreateTimer();
  int seenTag = 0;
  timer->SetTag(17);
  timer->SetInterval(10);
  timer->SetHandler([&](UiTimer& t) {
    seenTag = t.Tag();
    t.SetEnabled(false);  // a one-shot timer
  });
  timer->SetEnabled(true);
  clock_.Advance(10);
  loop_.ProcessPendingMessages();
  EXPECT_EQ(seenTag, 17);
  EXPECT_FALSE(timer->Enabled());
}

TEST_F(UiTimerTest, EnablingOrChangingTheIntervalRestartsThePeriod) {
  int fired = 0;
  auto timer = CountingTimer(100, fired);
  // Enabling a timer that is already enabled restarts its period.
  clock_.Advance(60);
  timer->SetEnabled(true);  // restart at 60: due at 160
  clock_.Advance(60);
  loop_.ProcessPendingMessages();
  EXPECT_EQ(fired, 0);
  clock_.Advance(40);
  loop_.ProcessPendingMessages();
  EXPECT_EQ(fired, 1);

  clock_.Advance(50);
  timer->SetInterval(200);  // due 200 from now
  clock_.Advance(150);
  loop_.ProcessPendingMessages();
  EXPECT_EQ(fired, 1);
  // It fired at 160; 50 more makes 210, due at 410; 150 reaches 360 and 50 more reaches 410.
  clock_.Advance(50);
  loop_.ProcessPendingMessages();
  EXPECT_EQ(fired, 2);
}

TEST_F(UiTimerTest, DisabledOrZeroIntervalNeverFires) {
  int disabledFired = 0, zeroFired = 0;
  auto disabled = CountingTimer(10, disabledFired);
  disabled->SetEnabled(false);
  // A zero-interval timer is enabled, yet it never fires.
  auto zero = CountingTimer(0, zeroFired);
  clock_.Advance(1000);
  loop_.ProcessPendingMessages();
  EXPECT_EQ(disabledFired, 0);
  EXPECT_EQ(zeroFired, 0);
}

TEST_F(UiTimerTest, DestroyedTimerNeverFiresAgain) {
  int firstFired = 0, secondFired = 0;
  auto first = loop_.CreateTimer();
  auto second = CountingTimer(10, secondFired);
  first->SetInterval(10);
  first->SetHandler([&](UiTimer&) {
    ++firstFired;
    // Destroying second inside first's handler, in the same pass, must keep the pass from reaching
    // it.
    second.reset();  // both were due; the second must not fire now
  });
  first->SetEnabled(true);
  clock_.Advance(10);
  loop_.ProcessPendingMessages();
  EXPECT_EQ(firstFired, 1);
  EXPECT_EQ(secondFired, 0);

  // A timer may destroy itself from its own handler.
  first->SetHandler([&](UiTimer&) {
    ++firstFired;
    // The handler destroys its own timer, so the second advance and pass find nothing to fire; the
    // total stays 2.
    first.reset();
  });
  clock_.Advance(10);
  loop_.ProcessPendingMessages();
  clock_.Advance(10);
  loop_.ProcessPendingMessages();
  EXPECT_EQ(firstFired, 2);
}

TEST_F(UiTimerTest, HandlerIsNotReenteredWhileItRuns) {
  auto timer = loop_.CreateTimer();
  int depth = 0, deepest = 0, fired = 0;
  timer->SetInterval(10);
  timer->SetHandler([&](UiTimer&) {
    ++fired;
    deepest = std::max(deepest, ++depth);
    if (fired == 1) {
      // This makes the timer due again while its handler runs; the nested pass must skip the
      // running timer.
      clock_.Advance(50);  // due again while still running
      loop_.ProcessPendingMessages();
    }
    --depth;
  });
  timer->SetEnabled(true);
  clock_.Advance(10);
  loop_.ProcessPendingMessages();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(deepest, 1);
  // The next pass fires it, since 50 ticks have passed since the last firing.
  loop_.ProcessPendingMessages();
  EXPECT_EQ(fired, 2) << "it fires again once the first run has returned";
}

TEST_F(UiTimerTest, TimersStopAtQuitAndMayOutliveTheLoop) {
  int fired = 0;
  // The loop has its own owner on the shared clock_, so it can be destroyed before the timer.
  auto loop = std::make_unique<PortableUiLoop>(clock_);
  auto timer = loop->CreateTimer();
  timer->SetInterval(10);
  timer->SetHandler([&](UiTimer&) { ++fired; });
  timer->SetEnabled(true);
  // Quit comes before any pass, so even a long-overdue timer never fires.
  loop->Quit(0);
  clock_.Advance(100);
  loop->ProcessPendingMessages();
  EXPECT_EQ(fired, 0);
  loop.reset();
  timer->SetEnabled(true);  // the loop is gone; the timer is still safe to use
  EXPECT_TRUE(timer->Enabled());
}

TEST(UiTimerWaits, RunWakesForTimers) {
  ScaledClock clock(0.01);  // 100 ms of station time is 1 ms of real time
  PortableUiLoop loop(clock);
  int fired = 0;
  auto timer = loop.CreateTimer();
  timer->SetInterval(100);
  timer->SetHandler([&](UiTimer&) {
    // Run must sleep until the next due time rather than return on an empty queue; five 100 ms
    // periods take about 5 ms of real time.
    if (++fired == 5) loop.Quit(5);
  });
  timer->SetEnabled(true);
  EXPECT_EQ(loop.Run(), 5);
}

TEST(UiTimerWaits, WaitForMessageReturnsWhenATimerIsDue) {
  ScaledClock clock(0.01);
  PortableUiLoop loop(clock);
  auto timer = loop.CreateTimer();
  timer->SetInterval(200);
  const std::uint32_t start = clock.TickCount();
  timer->SetEnabled(true);
  // No handler is set and nothing is posted, yet WaitForMessage returns once the timer is due.
  loop.WaitForMessage(kWaitForever);
  EXPECT_GE(TicksSince(start, clock.TickCount()), 200u);
}

}  // namespace
}  // namespace vk::platform
