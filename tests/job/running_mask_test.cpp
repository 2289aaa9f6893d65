// The running mask under many threads, with the station's named mutex and
// with the lock-free word that stands in without it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "job/running_mask.h"
#include "platform/process_sync.h"
#include "platform/scaled_clock.h"
#include "platform/worker_thread.h"

namespace vk::job {
namespace {

TEST(RunningMask, RowsSetAndClearedFromManyThreadsKeepTheirOwnBits) {
  platform::ScaledClock clock{1.0};
  platform::ProcessSynchronization sync{clock};
  auto threadMap = sync.CreateNamedMutex("ThreadMap");
  ASSERT_NE(threadMap, nullptr);
  for (platform::NamedMutex* mutex : {threadMap.get(), static_cast<platform::NamedMutex*>(nullptr)}) {
    SCOPED_TRACE(mutex ? "named mutex" : "no mutex");
    RunningMask mask(mutex);
    std::vector<std::unique_ptr<platform::WorkerThread>> workers;
    // Even rows end set, odd rows end clear, after many flips each.
    for (int row = 0; row < 16; ++row) {
      workers.push_back(std::make_unique<platform::WorkerThread>([&mask, row](platform::WorkerThread&) {
        for (int i = 0; i < 2000; ++i) {
          mask.Set(row);
          if (!(mask.Snapshot() & (1u << row))) ADD_FAILURE() << "row " << row << " lost its bit";
          mask.Clear(row);
        }
        if (row % 2 == 0) mask.Set(row);
      }));
    }
    for (auto& w : workers) w->Resume();
    for (auto& w : workers) w->Wait();
    EXPECT_EQ(mask.Snapshot(), 0x5555u);
  }
}

TEST(RunningMask, RowsOutsideTheWordChangeNothing) {
  RunningMask mask(nullptr);
  mask.Set(2);
  for (int row : {-1, 32, 1000}) {
    mask.Set(row);
    mask.Clear(row);
  }
  EXPECT_EQ(mask.Snapshot(), 1u << 2);
}

}  // namespace
}  // namespace vk::job
