// Sixteen workers, each with its own drive, while another thread reads the
// machine's state: every answer must be the worker's own drive's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/control_codes.h"
#include "sim_test_support.h"

namespace vk::sim {
namespace {

TEST(Concurrency, SixteenWorkersIdentifyTheirOwnDrives) {
  constexpr int kDrives = 16;
  constexpr int kRounds = 50;
  std::string disks;
  for (int i = 1; i <= kDrives; ++i) disks += (i > 1 ? "," : "") + test::NvmeDiskJson(i, i + 1);
  auto machine = test::FastMachine(test::MustParse(test::StationJson(disks)));
  auto& io = machine->Port().devices;

  std::atomic<int> wrong{0}, failed{0}, finished{0};
  std::vector<std::thread> workers;
  for (int i = 1; i <= kDrives; ++i) {
    workers.emplace_back([&, i] {
      char path[32], serial[32];
      std::snprintf(path, sizeof path, "\\\\.\\Scsi%d:", i + 1);
      std::snprintf(serial, sizeof serial, "SN%04d", i);
      const auto opened = io.Open(path, platform::kGenericRead, platform::kShareRead, platform::kOpenExisting);
      if (opened.handle == platform::kInvalidHandle) {
        ++failed;
      } else {
        for (int round = 0; round < kRounds; ++round) {
          auto r = test::MiniportRecord::Identify(1, 0);
          if (!r.Send(io, opened.handle).ok || r.StatusField() != 0) {
            ++failed;
          } else if (std::string(reinterpret_cast<const char*>(r.Data() + 4), 6) != serial) {
            ++wrong;
          }
        }
        io.Close(opened.handle);
      }
      ++finished;
    });
  }
  // The user-interface side keeps looking at the machine meanwhile (a minute
  // at most, only as a safety net).
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (finished.load() < kDrives && std::chrono::steady_clock::now() < giveUp) {
    (void)machine->RequestLog();
    (void)machine->OpenHandleCount();
    (void)machine->Volume('C');
    std::this_thread::yield();
  }
  ASSERT_EQ(finished.load(), kDrives) << "workers did not finish";
  for (auto& w : workers) w.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(machine->RequestLog().size(), static_cast<std::size_t>(kDrives * kRounds));
  EXPECT_EQ(machine->OpenHandleCount(), 0);
}

}  // namespace
}  // namespace vk::sim
