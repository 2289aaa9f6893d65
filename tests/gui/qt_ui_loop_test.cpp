// The Qt loop behind the window: calls from workers, waits that keep serving,
// station-time timers.
#include "qt_ui_loop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/named_mutex.h"
#include "platform/scaled_clock.h"

namespace vk::gui {
namespace {

// With the fixture's clock at scale 1.0, this limit is also about 20 real seconds, so a loop that
// never meets its condition fails the test instead of hanging it.
constexpr std::uint32_t kSafetyNet = 20000;  // station ms at real time

// Each test gets its own real-speed clock and a loop built on it. The clock is declared first so
// that it is constructed before the loop that is given it.
class QtUiLoopTest : public ::testing::Test {
 protected:
  platform::ScaledClock clock{1.0};
  QtUiLoop loop{clock};
};

// The worker is joined before anything is served, so all 50 calls are already queued when RunUntil
// starts. The test checks that they run first-in, first-out, and that each runs on the thread that
// serves the loop.
TEST_F(QtUiLoopTest, PostedCallsRunInOrderOnTheGuiThread) {
  std::vector<int> order;
  std::atomic<bool> onGuiThread{true};
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) {
      loop.Post([&, i] {
        if (!loop.IsUiThread()) onGuiThread = false;
        order.push_back(i);
      });
    }
  });
  worker.join();
  // RunUntil runs the queued calls until all 50 have appended to `order`, or until the safety
  // limit passes.
  ASSERT_TRUE(loop.RunUntil([&] { return order.size() == 50; }, kSafetyNet));
  EXPECT_TRUE(onGuiThread);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

// Eight workers each block in RunAndWait 20 times. The GUI thread is itself waiting in RunUntil,
// and it must keep running their calls meanwhile, or no worker would ever finish.
TEST_F(QtUiLoopTest, WorkersWaitingInRunAndWaitAreServedWhileTheGuiThreadWaits) {
  constexpr int kWorkers = 8;
  int sum = 0;  // only the GUI thread touches it
  std::atomic<int> finished{0};
  std::atomic<int> returnedEarly{0};  // RunAndWait came back before its call ran
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < 20; ++i) {
        std::atomic<bool> ran{false};
        loop.RunAndWait([&, w] {
          sum += w;
          ran = true;
        });
        // `ran` is set inside the call, so if it is still false here, RunAndWait returned before
        // its call had run.
        if (!ran) ++returnedEarly;
      }
      ++finished;
    });
  }
  ASSERT_TRUE(loop.RunUntil([&] { return finished == kWorkers; }, kSafetyNet));
  // The join comes after RunUntil, because the workers only finish once the GUI thread has served
  // their calls.
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(returnedEarly, 0);
  // Each worker w adds w twenty times: 20 × 28 = 560.
  EXPECT_EQ(sum, 20 * (0 + 1 + 2 + 3 + 4 + 5 + 6 + 7));
  bool ranAtOnce = false;
  // When called from the GUI thread itself, RunAndWait must have run its call by the time it
  // returns.
  loop.RunAndWait([&] { ranAtOnce = true; });
  EXPECT_TRUE(ranAtOnce);
}

// No call is posted here: the worker only sets the flag, so RunUntil must check its condition
// again by itself.
TEST_F(QtUiLoopTest, RunUntilNoticesAConditionNoEventAnnounces) {
  std::atomic<bool> flag{false};
  std::thread worker([&] { flag = true; });
  EXPECT_TRUE(loop.RunUntil([&] { return flag.load(); }, kSafetyNet));
  worker.join();
}

TEST(QtUiLoopTime, RunUntilGivesUpAfterItsLimitInStationTime) {
  platform::ScaledClock clock{0.01};  // 5000 station ms last 50 real ms
  QtUiLoop loop(clock);
  const std::uint32_t start = clock.TickCount();
  EXPECT_FALSE(loop.RunUntil([] { return false; }, 5000));
  // At least the full 5000 station ms passed before RunUntil returned false, so it did not give up
  // early.
  EXPECT_GE(platform::TicksSince(start, clock.TickCount()), 5000u);
}

TEST(QtUiLoopLifetime, QuitReleasesAWaitingWorkerWithoutItsCall) {
  platform::ScaledClock clock{1.0};
  QtUiLoop loop(clock);
  std::atomic<bool> ran{false};
  std::atomic<bool> calling{false};
  std::thread worker([&] {
    calling = true;
    loop.RunAndWait([&] { ran = true; });
  });
  // Before or after the worker's call is queued: either way it comes back.
  while (!calling) std::this_thread::yield();
  // Quit may come before or after the worker's call is queued. Either way the worker must come
  // back from RunAndWait.
  loop.Quit();
  worker.join();
  // Serving the pending messages after Quit still does not run the dropped call.
  loop.ProcessPendingMessages();
  EXPECT_FALSE(ran);
}

// A worker's wait ends when its queued call dies unrun; destroying the loop
// drops what is queued.
TEST(QtUiLoopLifetime, DestroyingTheLoopDropsQueuedCalls) {
  platform::ScaledClock clock{1.0};
  auto loop = std::make_unique<QtUiLoop>(clock);
  bool ran = false;
  // `held` is copied into the queued lambda. A count of 2 shows that the queue holds the call, and
  // a count of 1 after the reset shows that the call object was destroyed, not just left unrun.
  auto held = std::make_shared<int>(0);
  loop->Post([&ran, held] { ran = true; });
  EXPECT_EQ(held.use_count(), 2);
  loop.reset();
  // Serving Qt's own event queue after the loop is gone must not run the call either.
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
  EXPECT_EQ(held.use_count(), 1);
}

TEST(QtUiLoopTimers, IntervalsAreStationTimeAndZeroNeverFires) {
  platform::ScaledClock clock{0.01};  // a 2000 ms station interval lasts 20 real ms
  QtUiLoop loop(clock);
  auto timer = loop.CreateTimer();
  // A new timer starts disabled, with a 1000 ms interval.
  EXPECT_FALSE(timer->Enabled());
  EXPECT_EQ(timer->Interval(), 1000u);
  int fired = 0;
  int seenTag = -1;
  timer->SetTag(7);
  timer->SetInterval(2000);
  timer->SetHandler([&](platform::UiTimer& self) {
    ++fired;
    seenTag = self.Tag();
  });
  const std::uint32_t start = clock.TickCount();
  timer->SetEnabled(true);
  ASSERT_TRUE(loop.RunUntil([&] { return fired >= 3; }, 600000));
  // Three firings at 2000 station ms each take at least 6000 ms. The 100 ms allowance is slack for
  // timing.
  EXPECT_GE(platform::TicksSince(start, clock.TickCount()), 3 * 2000u - 100);
  EXPECT_EQ(seenTag, 7);

  auto silent = loop.CreateTimer();
  bool silentFired = false;
  // The silent timer is checked while the first timer fires three more times, so timers are being
  // served and the zero interval is what keeps it quiet.
  silent->SetInterval(0);
  silent->SetHandler([&](platform::UiTimer&) { silentFired = true; });
  silent->SetEnabled(true);
  const int before = fired;
  ASSERT_TRUE(loop.RunUntil([&] { return fired >= before + 3; }, 600000));
  EXPECT_FALSE(silentFired);
}

TEST(QtUiLoopTimers, HandlerMayDestroyItsTimerAndWorkersMayStartOne) {
  platform::ScaledClock clock{0.01};
  QtUiLoop loop(clock);
  auto timer = loop.CreateTimer();
  int fired = 0;
  timer->SetInterval(100);
  timer->SetHandler([&](platform::UiTimer&) {
    ++fired;
    // The handler destroys its own timer while it runs.
    timer.reset();
  });
  // The timer is enabled from another thread.
  std::thread worker([&] { timer->SetEnabled(true); });
  worker.join();
  // The wait ends when the handler's reset has nulled `timer`.
  ASSERT_TRUE(loop.RunUntil([&] { return timer == nullptr; }, 600000));
  // Nothing fires after the destruction, even with the loop served on.
  loop.RunUntil([] { return false; }, 1000);
  // After another 1000 station ms of serving, the count is still one.
  EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace vk::gui
