/*
 * Tests the named mutexes that ProcessSynchronization hands out. Handles made with exactly the
 * same name share one recursive mutex. Other threads stay out until the owner has unlocked as many
 * times as it locked. Timed waits are counted in station time, and a name stays registered only
 * while some handle to it exists. FreeForOtherThread probes from a fresh thread, because a probe
 * from the owning thread would simply nest. The clock runs at one thousandth of real time, so long
 * station waits end quickly.
 */
#include "platform/process_sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/scaled_clock.h"

namespace vk::platform {
namespace {

class NamedMutexTest : public ::testing::Test {
 protected:
  // Whether another thread could take `mutex` without waiting.
  static bool FreeForOtherThread(NamedMutex& mutex) {
    // took is read only after join, so the probing thread's write is complete when it is returned.
    bool took = false;
    std::thread other([&] {
      took = mutex.Lock(0);
      // A successful probe unlocks at once, leaving the mutex as it found it.
      if (took) mutex.Unlock();
    });
    other.join();
    return took;
  }

  ScaledClock clock_{0.001};
  // Members are built in declaration order, so clock_ exists before sync_ is made from it.
  ProcessSynchronization sync_{clock_};
};

TEST_F(NamedMutexTest, HandlesOfOneNameShareOneMutex) {
  struct Case {
    const char* held;
    const char* tried;
    bool same;
  };
  // The empty string is a name like any other: two empty-named handles share one mutex.
  const Case cases[] = {
      {"vk.test.Station", "vk.test.Station", true},
      {"vk.test.Station", "vk.test.station", false},  // names compare exactly
      {"vk.test.Station", "vk.test.Station ", false},
      {"", "", true},
  };
  for (const auto& c : cases) {
    auto held = sync_.CreateNamedMutex(c.held);
    auto tried = sync_.CreateNamedMutex(c.tried);
    ASSERT_TRUE(held->Lock());
    EXPECT_EQ(FreeForOtherThread(*tried), !c.same) << c.held << " / " << c.tried;
    // held is unlocked before both handles go out of scope at the end of the iteration, so each
    // case starts fresh.
    held->Unlock();
  }
}

TEST_F(NamedMutexTest, RecursiveForTheOwningThread) {
  auto a = sync_.CreateNamedMutex("vk.test.Recursive");
  auto b = sync_.CreateNamedMutex("vk.test.Recursive");
  ASSERT_TRUE(a->Lock());
  // With a zero wait, this Lock can succeed only through recursion, since a is already held.
  ASSERT_TRUE(b->Lock(0)) << "the owner nests, even through another handle";
  a->Unlock();
  // One Unlock after two Locks leaves the owning thread still holding the mutex.
  EXPECT_FALSE(FreeForOtherThread(*a)) << "still held once";
  b->Unlock();
  EXPECT_TRUE(FreeForOtherThread(*a));
}

TEST_F(NamedMutexTest, ExcludesOtherThreads) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  long counter = 0;  // guarded only by the named mutex
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      // Each thread makes its own handle to the shared name, so the exclusion shown spans separate
      // handles.
      auto mutex = sync_.CreateNamedMutex("vk.test.Counter");
      for (int i = 0; i < kRounds; ++i) {
        ASSERT_TRUE(mutex->Lock());
        ++counter;
        mutex->Unlock();
      }
    });
  }
  for (auto& t : threads) t.join();
  // Four threads of 2000 increments give 8000; a lost update would leave the count short.
  EXPECT_EQ(counter, kThreads * kRounds);
}

TEST_F(NamedMutexTest, TimedLockGivesUpAfterStationTime) {
  auto mine = sync_.CreateNamedMutex("vk.test.Timed");
  ASSERT_TRUE(mine->Lock());
  bool took = true;
  std::chrono::steady_clock::duration waited{};
  std::thread other([&] {
    auto theirs = sync_.CreateNamedMutex("vk.test.Timed");
    const auto before = std::chrono::steady_clock::now();
    took = theirs->Lock(10000);  // 10 ms of real time at 1/1000
    waited = std::chrono::steady_clock::now() - before;
  });
  other.join();
  EXPECT_FALSE(took);
  // The 5 s bound is far above the expected 10 ms and fails only if the 10000 ms were waited as
  // real time.
  EXPECT_LT(waited, std::chrono::seconds(5));
  mine->Unlock();
}

TEST_F(NamedMutexTest, WaitingForeverGetsItOnceReleased) {
  auto mine = sync_.CreateNamedMutex("vk.test.Forever");
  ASSERT_TRUE(mine->Lock());
  std::atomic<bool> took{false};
  std::thread other([&] {
    auto theirs = sync_.CreateNamedMutex("vk.test.Forever");
    took = theirs->Lock(kWaitForever);
    theirs->Unlock();
  });
  // This is checked before the Unlock, so the other thread cannot hold the mutex yet, however far
  // it has run.
  EXPECT_FALSE(took);
  mine->Unlock();
  other.join();
  EXPECT_TRUE(took);
}

TEST_F(NamedMutexTest, UnlockByAnotherThreadIsIgnored) {
  auto mutex = sync_.CreateNamedMutex("vk.test.NotOwner");
  ASSERT_TRUE(mutex->Lock());
  std::thread other([&] { mutex->Unlock(); });
  other.join();
  // The foreign Unlock had no effect: the main thread still owns the mutex and must unlock it
  // itself.
  EXPECT_FALSE(FreeForOtherThread(*mutex));
  mutex->Unlock();
}

TEST_F(NamedMutexTest, RegistryKeepsOnlyLiveNames) {
  const std::size_t before = ProcessSynchronization::LiveNameCount();
  {
    std::vector<std::unique_ptr<NamedMutex>> handles;
    for (int i = 0; i < 50; ++i) {
      // Two handles are made per name, so 100 handles cover only 50 live names.
      handles.push_back(sync_.CreateNamedMutex("vk.test.Many." + std::to_string(i)));
      handles.push_back(sync_.CreateNamedMutex("vk.test.Many." + std::to_string(i)));
    }
    EXPECT_EQ(ProcessSynchronization::LiveNameCount(), before + 50);
    handles.resize(51);  // names 0..24 keep both handles, 25 keeps one
    EXPECT_EQ(ProcessSynchronization::LiveNameCount(), before + 26);
  }
  // Leaving the block destroys every handle, so all 50 names leave the registry.
  EXPECT_EQ(ProcessSynchronization::LiveNameCount(), before);

  // A name made again after it died is a fresh, free mutex.
  auto again = sync_.CreateNamedMutex("vk.test.Many.3");
  EXPECT_TRUE(FreeForOtherThread(*again));
}

}  // namespace
}  // namespace vk::platform
