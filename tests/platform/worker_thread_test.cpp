/*
 * Tests WorkerThread, which runs its body only after Resume and exactly once however often Resume
 * is called, and reports Started and Finished. RunsUntilTerminated supplies a body that signals
 * through a promise when it starts and then spins until TerminateRequested. This lets tests act on
 * a thread that is certainly running. Timed waits take a Clock and station milliseconds.
 * Destroying a running thread asks it to end.
 */
#include "platform/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>

#include "platform/named_mutex.h"
#include "platform/scaled_clock.h"

namespace vk::platform {
namespace {

// A body that reports it is running, then runs until asked to end.
struct RunsUntilTerminated {
  // set_value may be called only once, so each RunsUntilTerminated serves a single thread run.
  std::promise<void> running;
  // It is atomic because the worker sets it and the test thread reads it.
  std::atomic<bool> sawTerminate{false};

  WorkerThread::Body Body() {
    return [this](WorkerThread& self) {
      running.set_value();
      while (!self.TerminateRequested()) std::this_thread::yield();
      sawTerminate = true;
    };
  }
};

TEST(WorkerThread, BodyRunsOnlyAfterResume) {
  std::atomic<int> runs{0};
  {
    WorkerThread never([&](WorkerThread&) { ++runs; });
    EXPECT_FALSE(never.Started());
    ScaledClock clock(0.001);
    // A thread that was never resumed never finishes, so a timed wait runs out its 1000 station ms
    // (1 real ms) and returns false.
    EXPECT_FALSE(never.Wait(clock, 1000));
    never.Wait();  // returns at once: nothing to wait for
    EXPECT_FALSE(never.Finished());
  }
  // The thread was destroyed without Resume, and its body never ran.
  EXPECT_EQ(runs, 0) << "a thread that was never resumed must never run";

  WorkerThread resumed([&](WorkerThread&) { ++runs; });
  resumed.Resume();
  EXPECT_TRUE(resumed.Started());
  resumed.Wait();
  EXPECT_TRUE(resumed.Finished());
  EXPECT_EQ(runs, 1);
}

TEST(WorkerThread, SecondResumeDoesNothing) {
  std::atomic<int> runs{0};
  WorkerThread thread([&](WorkerThread&) { ++runs; });
  // Two Resume calls race from two threads and a third follows, yet the body runs once.
  std::thread other([&] { thread.Resume(); });
  thread.Resume();
  other.join();
  thread.Resume();
  thread.Wait();
  EXPECT_EQ(runs, 1);
}

TEST(WorkerThread, BodySeesTerminateRequest) {
  RunsUntilTerminated body;
  auto running = body.running.get_future();
  WorkerThread thread(body.Body());
  thread.Resume();
  // The wait lasts until the body has set the promise, so the checks that follow see a running
  // body.
  running.wait();

  ScaledClock clock(0.001);
  EXPECT_FALSE(thread.Wait(clock, 5)) << "the body is still running";
  EXPECT_FALSE(thread.Finished());
  thread.RequestTerminate();
  // kWaitForever waits until the body returns after seeing the request.
  EXPECT_TRUE(thread.Wait(clock, kWaitForever));
  EXPECT_TRUE(thread.Finished());
  EXPECT_TRUE(body.sawTerminate);
}

TEST(WorkerThread, TimedWaitLastsStationTime) {
  RunsUntilTerminated body;
  auto running = body.running.get_future();
  WorkerThread thread(body.Body());
  thread.Resume();
  running.wait();

  // 10 s of station time at 1/1000 is 10 ms of real time.
  ScaledClock clock(0.001);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(thread.Wait(clock, 10000));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  thread.RequestTerminate();
}

TEST(WorkerThread, DestroyingARunningThreadEndsIt) {
  RunsUntilTerminated body;
  auto running = body.running.get_future();
  {
    WorkerThread thread(body.Body());
    thread.Resume();
    running.wait();
  }
  // sawTerminate is already true when the scope ends, so the destructor requested termination and
  // waited for the body to end.
  EXPECT_TRUE(body.sawTerminate);
}

TEST(WorkerThread, BodyThatThrowsStillFinishes) {
  // The exception does not escape the thread; the thread is still marked finished, so Wait
  // returns.
  WorkerThread thread([](WorkerThread&) { throw std::runtime_error("body failed"); });
  thread.Resume();
  thread.Wait();
  EXPECT_TRUE(thread.Finished());
}

}  // namespace
}  // namespace vk::platform
