// The deadlock the station must avoid: the user-interface thread waits for
// workers that themselves wait for calls on the user-interface thread.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "platform/portable_ui_loop.h"
#include "platform/scaled_clock.h"
#include "platform/worker_thread.h"

namespace vk::platform {
namespace {

constexpr int kWorkers = 16;
constexpr int kCallsEach = 25;
constexpr std::uint32_t kSafetyNet = 60000;  // station ms; only a deadlock gets there

class UiLoopWorkers : public ::testing::Test {
 protected:
  void StartWorkers() {
    for (int w = 0; w < kWorkers; ++w) {
      workers_.push_back(std::make_unique<WorkerThread>([this, w](WorkerThread&) {
        for (int i = 0; i < kCallsEach; ++i) {
          bool ran = false;
          loop_.RunAndWait([&] {
            onUiThread_ = onUiThread_ && loop_.IsUiThread();
            calls_.emplace_back(w, i);
            ran = true;
          });
          if (!ran) ++callsNotRunBeforeReturn_;
        }
      }));
    }
    for (auto& w : workers_) w->Resume();
  }

  bool AllFinished() const {
    for (const auto& w : workers_) {
      if (!w->Finished()) return false;
    }
    return true;
  }

  void ExpectEveryCallRanInOrder() {
    ASSERT_EQ(calls_.size(), static_cast<std::size_t>(kWorkers * kCallsEach));
    std::array<int, kWorkers> next{};
    for (const auto& [w, i] : calls_) EXPECT_EQ(i, next[w]++) << "worker " << w;
    EXPECT_TRUE(onUiThread_);
    EXPECT_EQ(callsNotRunBeforeReturn_.load(), 0);
  }

  ScaledClock clock_{1.0};
  PortableUiLoop loop_{clock_};
  std::vector<std::unique_ptr<WorkerThread>> workers_;
  // Touched only on the user-interface thread.
  std::vector<std::pair<int, int>> calls_;
  bool onUiThread_ = true;
  std::atomic<int> callsNotRunBeforeReturn_{0};
};

TEST_F(UiLoopWorkers, UiThreadWaitingInRunUntilServesEveryWorker) {
  StartWorkers();
  ASSERT_TRUE(loop_.RunUntil([this] { return AllFinished(); }, kSafetyNet));
  ExpectEveryCallRanInOrder();
}

TEST_F(UiLoopWorkers, HandlerWaitingForWorkersKeepsServing) {
  bool handlerDone = false;
  loop_.Post([this, &handlerDone] {
    // A handler that starts the workers and waits for them, as a button
    // handler does, must keep serving the loop while it waits.
    StartWorkers();
    while (!AllFinished()) {
      loop_.ProcessPendingMessages();
      loop_.WaitForMessage(5);
    }
    handlerDone = true;
  });
  ASSERT_TRUE(loop_.RunUntil([&] { return handlerDone; }, kSafetyNet));
  ExpectEveryCallRanInOrder();
}

}  // namespace
}  // namespace vk::platform
