// Calls handed to the user-interface loop: order, re-entry, RunUntil and Quit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/portable_ui_loop.h"
#include "platform/scaled_clock.h"

namespace vk::platform {
namespace {

// At the fixtures' scale of 1.0 this is 20 real seconds; it serves only as an upper bound for
// RunUntil.
constexpr std::uint32_t kSafetyNet = 20000;  // station ms; only a broken loop gets there

class UiLoopCalls : public ::testing::Test {
 protected:
  ScaledClock clock_{1.0};
  PortableUiLoop loop_{clock_};
  // The handlers share log_, and it needs no lock because every handler runs on the test thread,
  // which serves the loop.
  std::vector<std::string> log_;  // touched only on the user-interface thread
};

TEST_F(UiLoopCalls, PostedCallsRunInOrderOnTheUiThread) {
  std::vector<int> order;
  bool allOnUiThread = true;
  auto record = [&](int n) {
    // n is captured by value so each call records its own number; the shared flags are captured by
    // reference.
    return [&, n] {
      allOnUiThread = allOnUiThread && loop_.IsUiThread();
      order.push_back(n);
    };
  };
  loop_.Post(record(0));
  std::thread worker([&] {
    EXPECT_FALSE(loop_.IsUiThread());
    for (int i = 1; i <= 5; ++i) loop_.Post(record(i));
  });
  worker.join();
  loop_.Post(record(6));
  // The test thread is the user-interface thread, and Post from it still only queues.
  EXPECT_TRUE(order.empty()) << "nothing runs until the loop is served";
  loop_.ProcessPendingMessages();
  // The worker was joined before 6 was posted, so the calls from both threads form one posting
  // order.
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(allOnUiThread);
}

TEST_F(UiLoopCalls, ProcessPendingMessagesRunsOnlyWhatIsQueuedNow) {
  loop_.Post([&] {
    log_.push_back("first");
    loop_.Post([&] { log_.push_back("posted by first"); });
  });
  loop_.ProcessPendingMessages();
  // A call posted while the queue is being processed waits for the next pass.
  EXPECT_EQ(log_, (std::vector<std::string>{"first"}));
  loop_.ProcessPendingMessages();
  EXPECT_EQ(log_, (std::vector<std::string>{"first", "posted by first"}));
}

TEST_F(UiLoopCalls, HandlerMayServeTheLoopItself) {
  loop_.Post([&] {
    log_.push_back("a begins");
    loop_.ProcessPendingMessages();
    log_.push_back("a ends");
  });
  loop_.Post([&] { log_.push_back("b"); });
  loop_.Post([&] { log_.push_back("c"); });
  loop_.ProcessPendingMessages();
  // The nested pass runs b and c, already queued, before a resumes.
  EXPECT_EQ(log_, (std::vector<std::string>{"a begins", "b", "c", "a ends"}));
}

TEST_F(UiLoopCalls, RunAndWaitOnTheUiThreadRunsAtOnce) {
  int runs = 0;
  // On the user-interface thread RunAndWait runs the call inline; queuing it would make the thread
  // wait for a loop nobody serves.
  loop_.RunAndWait([&] { ++runs; });
  EXPECT_EQ(runs, 1);
  loop_.ProcessPendingMessages();
  EXPECT_EQ(runs, 1) << "nothing was queued";
}

TEST_F(UiLoopCalls, RunAndWaitFromAWorkerReturnsAfterTheCallRan) {
  int value = 0;  // written on the user-interface thread, read by the worker
  std::atomic<bool> sawValue{false};
  std::thread worker([&] {
    loop_.RunAndWait([&] {
      EXPECT_TRUE(loop_.IsUiThread());
      value = 42;
    });
    // value is read only after RunAndWait returns, so 42 shows the call finished first.
    sawValue = value == 42;
  });
  // The test thread serves the loop inside RunUntil until the worker has checked value.
  EXPECT_TRUE(loop_.RunUntil([&] { return sawValue.load(); }, kSafetyNet));
  worker.join();
}

TEST_F(UiLoopCalls, RunUntilChecksDoneAfterEveryCall) {
  bool done = false;
  int runs = 0;
  // The comma operator does both steps in one statement.
  loop_.Post([&] { ++runs, done = true; });
  loop_.Post([&] { ++runs; });
  EXPECT_TRUE(loop_.RunUntil([&] { return done; }, kSafetyNet));
  // RunUntil stopped right after the call that set done, leaving the second call queued.
  EXPECT_EQ(runs, 1);
}

TEST_F(UiLoopCalls, RunUntilNoticesDoneWithoutAnyCall) {
  std::atomic<bool> flag{false};
  std::thread worker([&] {
    // RunAndWait returns only once the test thread serves the loop, so flag is set while RunUntil
    // waits on an empty queue.
    loop_.RunAndWait([] {});  // the loop is being served now
    clock_.Sleep(20);         // a step of work that posts nothing
    flag = true;
  });
  const std::uint32_t start = clock_.TickCount();
  EXPECT_TRUE(loop_.RunUntil([&] { return flag.load(); }, kSafetyNet));
  // flag is set after about 20 ms, so the elapsed time must stay well under the 20000 ms limit.
  EXPECT_LT(TicksSince(start, clock_.TickCount()), kSafetyNet / 2) << "done() must be polled, not left to the time-out";
  worker.join();
}

TEST(UiLoopRunUntil, TimesOutInStationTime) {
  ScaledClock clock(0.001);  // 10 s of station time is 10 ms of real time
  PortableUiLoop loop(clock);
  const auto before = std::chrono::steady_clock::now();
  const std::uint32_t start = clock.TickCount();
  EXPECT_FALSE(loop.RunUntil([] { return false; }, 10000));
  // A timed-out RunUntil has waited at least the full 10000 station ms, yet the real time stays
  // under 5 s.
  EXPECT_GE(TicksSince(start, clock.TickCount()), 10000u);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

TEST_F(UiLoopCalls, RunReturnsTheQuitCodeAndDropsWhatIsLeft) {
  loop_.Post([&] { log_.push_back("before"); });
  loop_.Post([&] { loop_.Quit(7); });
  loop_.Post([&] { log_.push_back("after quit"); });
  // Quit from a handler ends Run with its code, and the call queued after it never runs.
  EXPECT_EQ(loop_.Run(), 7);
  EXPECT_EQ(log_, (std::vector<std::string>{"before"}));

  loop_.Post([&] { log_.push_back("posted after quit"); });
  loop_.RunAndWait([&] { log_.push_back("run after quit"); });
  loop_.ProcessPendingMessages();
  // After Quit, Post drops its call, and RunAndWait on the user-interface thread returns without
  // running its call.
  EXPECT_EQ(log_, (std::vector<std::string>{"before"}));
  EXPECT_EQ(loop_.Run(), 7) << "a second Run returns at once";
}

TEST_F(UiLoopCalls, QuitReleasesWorkersWaitingInRunAndWait) {
  std::atomic<bool> ran{false};
  std::thread waiting([&] { loop_.RunAndWait([&] { ran = true; }); });
  // WaitForMessage returns once the worker's call is queued, so Quit comes after it.
  loop_.WaitForMessage(kSafetyNet);  // the worker's call is queued
  loop_.Quit(0);
  waiting.join();  // would hang if the dropped call kept its worker waiting

  // A RunAndWait begun after Quit returns at once without running its call.
  std::thread late([&] { loop_.RunAndWait([&] { ran = true; }); });
  late.join();
  EXPECT_FALSE(ran);
}

TEST(UiLoopLifetime, DestroyingTheLoopReleasesWaitingWorkers) {
  ScaledClock clock(1.0);
  auto loop = std::make_unique<PortableUiLoop>(clock);
  std::atomic<bool> ran{false};
  // The raw pointer is captured because the unique_ptr is reset while the worker still waits.
  std::thread waiting([&, raw = loop.get()] { raw->RunAndWait([&] { ran = true; }); });
  loop->WaitForMessage(kSafetyNet);
  // Destroying the loop drops the queued call and wakes its worker.
  loop.reset();
  waiting.join();
  EXPECT_FALSE(ran);
}

TEST_F(UiLoopCalls, QuitFromAWorkerEndsRun) {
  // The worker may call Quit before Run starts, and Run still returns 3.
  std::thread worker([&] { loop_.Quit(3); });
  EXPECT_EQ(loop_.Run(), 3);
  worker.join();
}

}  // namespace
}  // namespace vk::platform
