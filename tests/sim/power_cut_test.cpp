// A power cut or a lost link under a command in progress: the drive never
// completes it, the system's request fails, and the command changes nothing.
// The cut does not wait for the command to end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/nvme_miniport_record.h"
#include "slot_client.h"

namespace vk::sim {
namespace {

namespace rec = platform::nvme_record;
using test::PassThrough;

constexpr int kDrive = 1;  // on board disk 6's switch
constexpr int kBoard = 6;

// The tester station with drive 1's LS info change taking ten minutes.
std::unique_ptr<Machine> SlowStation() {
  Scenario scenario = test::MustLoad("pcie-8748-vb517");
  for (DiskConfig& disk : scenario.disks) {
    if (disk.number == kDrive) disk.nvme->timing.lsInfoMs = 600000;
  }
  return test::FastMachine(std::move(scenario));
}

std::string PortPath(const Machine& machine) {
  for (const DiskConfig& disk : machine.GetScenario().disks) {
    if (disk.number == kDrive) return "\\\\.\\Scsi" + std::to_string(disk.scsi->port) + ":";
  }
  return "";
}

// Sends drive 1 its LS info change on another thread and cuts it with `cut`
// once the drive has begun the command; the command's result.
platform::IoResult CutUnderTheCommand(Machine& machine, const std::function<void()>& cut) {
  auto& io = machine.Port().devices;
  const auto port = test::OpenOk(io, PortPath(machine));
  test::MiniportRecord change = test::MiniportRecord::Plain(0xC1, 1024, rec::kDirectionToDevice);
  bytes::StoreLe32(&change.bytes[rec::kCdw10], 256);
  bytes::StoreLe32(&change.bytes[rec::kCdw12], 0x97);
  platform::IoResult result{};
  std::atomic<bool> done{false};
  std::thread job([&] {
    result = change.Send(io, port);
    done = true;
  });
  // Wait for the drive to take the command (a minute at most, as a safety net).
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (machine.CommandsRunning(kDrive) != 1 && !done && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::yield();
  }
  EXPECT_FALSE(done.load()) << "the command ended before the cut";
  cut();
  job.join();
  io.Close(port);
  return result;
}

TEST(PowerCut, TesterSlotPowerOffEndsTheCommandInProgress) {
  auto machine = SlowStation();
  const auto unsafe = machine->Smart(kDrive)->unsafeShutdowns;
  const auto result = CutUnderTheCommand(*machine, [&] {
    PassThrough off({0xF0, 0x40, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, false);
    auto& io = machine->Port().devices;
    const auto board = test::OpenOk(io, "\\\\.\\PHYSICALDRIVE" + std::to_string(kBoard));
    EXPECT_TRUE(off.Send(io, board).ok);
    io.Close(board);
  });
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, platform::err::kIoDevice);
  EXPECT_FALSE(machine->LastLsInfoRecord(kDrive)) << "the drive never took the record";
  EXPECT_EQ(machine->Smart(kDrive)->unsafeShutdowns, unsafe + 1);
  EXPECT_EQ(machine->CommandsRunning(kDrive), 0);
}

TEST(PowerCut, LinkDownEndsTheCommandInProgress) {
  auto machine = SlowStation();
  test::SlotClient client(*machine);
  const auto unsafe = machine->Smart(kDrive)->unsafeShutdowns;
  const auto result = CutUnderTheCommand(*machine, [&] { EXPECT_TRUE(client.Links(false)); });
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, platform::err::kIoDevice);
  EXPECT_FALSE(machine->LastLsInfoRecord(kDrive));
  EXPECT_EQ(machine->Smart(kDrive)->unsafeShutdowns, unsafe) << "the drive kept its power";
}

}  // namespace
}  // namespace vk::sim
