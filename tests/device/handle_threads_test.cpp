// Two threads on one USB bridge's handle: a job's NVMe commands and the
// board's requests from the user-interface thread.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "device/device_handle.h"
#include "sim/machine.h"
#include "sim/scenario.h"
#include "test_handle.h"

namespace vk::device {
namespace {

constexpr char kStation[] = R"({
  "name": "bridge threads", "os_major_version": 10,
  "disks": [
    { "number": 4, "bus": "usb", "capacity_blocks": 1000, "alignment_mask": 4095, "serial": "KVNBRG000004",
      "bridge": {"kind": "tunnel"},
      "nvme": {"serial": "VK0000000004", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79"} }
  ] })";

sim::Scenario Station() {
  auto load = sim::ParseScenario(kStation, "bridge-threads.json");
  if (!load.scenario) {
    ADD_FAILURE() << load.error;
    return {};
  }
  return *load.scenario;
}

// The user-interface thread sends the board's requests to a drive whose job
// thread is in the middle of its NVMe commands: each request waits for the
// other thread's exchange to end instead of cutting into it, so the bridge
// sees every exchange whole and none fails.
TEST(HandleThreads, BoardRequestsWaitForTheNvmeExchangeInProgress) {
  constexpr int kRounds = 200;
  sim::Machine machine(Station(), {0.001, "."});
  DeviceHandle h(machine.Port());
  ASSERT_TRUE(h.ProbePhysicalDrive(4, kProbeUsbBridge));
  std::atomic<int> failed{0};
  std::thread job([&] {
    std::array<std::uint8_t, 4096> identify{};
    for (int i = 0; i < kRounds; ++i) {
      if (!h.NvmeIdentify(identify, platform::nvme::Cns::kController)) ++failed;
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    std::int32_t status = 0;
    if (!h.GpioReadByte(7, status)) ++failed;
    std::array<std::uint8_t, 512> page{};
    if (!h.GpioReadSector(6, page)) ++failed;
  }
  job.join();
  EXPECT_EQ(failed.load(), 0);
  for (const auto& e : machine.RequestLog()) EXPECT_TRUE(e.ok) << e.opcode;
  EXPECT_EQ(machine.OpenHandleCount(), 0);
}

}  // namespace
}  // namespace vk::device
