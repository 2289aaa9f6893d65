// Sixteen workers, each with its own drive, while another thread reads the
// machine's state: every answer must be the worker's own drive's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "drive_client.h"
#include "platform/control_codes.h"
#include "sim_test_support.h"
#include "unlock_keys.h"

namespace vk::sim {
namespace {

TEST(Concurrency, SixteenWorkersIdentifyTheirOwnDrives) {
  constexpr int kDrives = 16;
  // Sixteen workers of fifty rounds each make 800 identify requests, the count the request log is
  // checked against below.
  constexpr int kRounds = 50;
  std::string disks;
  // Disk i is paired with port i + 1 and serial SN000i here; for example worker 3 opens
  // "\\.\Scsi4:" and must read "SN0003".
  for (int i = 1; i <= kDrives; ++i) disks += (i > 1 ? "," : "") + test::NvmeDiskJson(i, i + 1);
  auto machine = test::FastMachine(test::MustParse(test::StationJson(disks)));
  auto& io = machine->Port().devices;

  // Shared by all workers, hence atomic; finished counts every worker that ends, including those
  // that failed to open.
  std::atomic<int> wrong{0}, failed{0}, finished{0};
  std::vector<std::thread> workers;
  for (int i = 1; i <= kDrives; ++i) {
    // i is captured by value so each thread keeps its own drive number while the loop goes on; the
    // rest is captured by reference and stays alive until the joins below.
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
  // The main thread keeps reading machine state while the workers send, so the readers race the
  // writers; the loop ends once all sixteen finish or the deadline passes.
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
  // Each identify is logged once, so 16 x 50 = 800 entries; a lost or doubled entry under
  // contention changes the count.
  EXPECT_EQ(machine->RequestLog().size(), static_cast<std::size_t>(kDrives * kRounds));
  EXPECT_EQ(machine->OpenHandleCount(), 0);
}

// The same through the station's USB bridges: each worker's tunnel exchanges
// stay its own while the firmware state is read from another thread, and the
// drives check sixteen signatures at once with the one key.
TEST(Concurrency, SixteenWorkersUnlockAndRenameTheirBridgedDrives) {
  constexpr int kDrives = 16;
  auto machine = test::FastMachine(test::MustLoad("usb-bridge"));
  // The public key has to be installed before any worker starts, because every worker's signature
  // is checked against it.
  ASSERT_TRUE(machine->SetUnlockPublicKey(test_keys::StationKeys().publicPem));
  auto& io = machine->Port().devices;

  std::atomic<int> wrong{0}, failed{0}, finished{0};
  std::vector<std::thread> workers;
  for (int i = 1; i <= kDrives; ++i) {
    workers.emplace_back([&, i] {
      // Each worker builds its own tunnel route to drive i, so no route object is shared between
      // threads.
      auto route = test::TunnelRoute(io, i);
      char serial[32];
      // For example worker 7 expects "VK0000000107"; all twelve characters from offset 4 are
      // compared.
      std::snprintf(serial, sizeof serial, "VK00000001%02d", i);
      for (int round = 0; round < 10; ++round) {
        const auto id = route->Send(test::cmd::Identify(1, 0));
        if (!id.completed || id.status != 0) {
          ++failed;
        } else if (std::string(reinterpret_cast<const char*>(id.data.data() + 4), 12) != serial) {
          ++wrong;
        }
      }
      // The drive's challenge is turned into a signed-data command; its first 512 bytes are signed
      // with the private half of the key installed above, and the signed page must come to 1536
      // bytes or the worker counts a failure.
      auto answer = test::cmd::SignedData(route->Send(test::cmd::Challenge()).data);
      answer.dataOut = test_keys::SignPage(std::span(answer.dataOut).first(512), test_keys::StationKeys().privatePem);
      if (answer.dataOut.size() != 1536 || route->Send(answer).status != 0) ++failed;
      // Byte 0 selects the field to change; the new text goes at offset 24, and "RENAMED-NN" is 10
      // characters, well inside the 21-byte bound.
      test::Bytes record(1024, 0);
      record[0] = 0x02;  // the serial
      std::snprintf(reinterpret_cast<char*>(&record[24]), 21, "RENAMED-%02d", i);
      test::Seal(record);
      if (route->Send(test::cmd::LsInfoChange(record)).status != 0) ++failed;
      ++finished;
    });
  }
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  // Per-drive state is polled for all sixteen drives on every pass, racing the unlock and rename
  // each worker does.
  while (finished.load() < kDrives && std::chrono::steady_clock::now() < giveUp) {
    for (int i = 1; i <= kDrives; ++i) {
      (void)machine->IsUnlocked(i);
      (void)machine->DriveIdentity(i);
      (void)machine->PowerCycles(i);
      (void)machine->SlotPowered(i);
    }
    std::this_thread::yield();
  }
  ASSERT_EQ(finished.load(), kDrives) << "workers did not finish";
  for (auto& w : workers) w.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  for (int i = 1; i <= kDrives; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(machine->IsUnlocked(i));
    char serial[32];
    std::snprintf(serial, sizeof serial, "RENAMED-%02d", i);
    // Only the first 10 characters are compared, the length of "RENAMED-NN".
    EXPECT_EQ(machine->DriveIdentity(i)->serial.substr(0, 10), serial);
  }
  EXPECT_EQ(machine->OpenHandleCount(), 0);
}

}  // namespace
}  // namespace vk::sim
