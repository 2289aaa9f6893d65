// Device handles against the simulated station where a request goes wrong or
// asks for more of the system: a sleeping NVMe driver, a completion the driver
// never wrote, an adapter that takes only page-aligned buffers, a capacity
// read that fails after a large-block drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "device/device_handle.h"
#include "platform/control_codes.h"
#include "sim/machine.h"
#include "sim/scenario.h"
#include "test_handle.h"

namespace vk::device {
namespace {

// The station's five disks: disk 1 is an NVMe drive on SCSI port 2 with 4096-byte blocks. Disks 2
// and 3 start asleep, and disk 3 refuses the wake-up. Disk 4 is a USB bridge of the tunnel kind.
// Disks 4 and 5 both carry alignment mask 4095, so they take only buffers on a 4096-byte boundary.
constexpr char kStation[] = R"({
  "name": "requests", "os_major_version": 10,
  "disks": [
    { "number": 1, "bus": "nvme", "scsi": {"port": 2}, "capacity_blocks": 2000, "block_length": 4096,
      "nvme": {"serial": "VK0000000001", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79"} },
    { "number": 2, "bus": "nvme", "scsi": {"port": 3}, "capacity_blocks": 1000,
      "nvme": {"serial": "VK0000000002", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79",
               "asleep": true} },
    { "number": 3, "bus": "nvme", "scsi": {"port": 4}, "capacity_blocks": 1000,
      "nvme": {"serial": "VK0000000003", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79",
               "asleep": true, "wake_up": "refuse"} },
    { "number": 4, "bus": "usb", "capacity_blocks": 1000, "alignment_mask": 4095, "serial": "KVNBRG000004",
      "bridge": {"kind": "tunnel"},
      "nvme": {"serial": "VK0000000004", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79"} },
    { "number": 5, "bus": "sata", "scsi": {"port": 5}, "capacity_blocks": 1000, "alignment_mask": 4095,
      "inquiry": {"vendor": "ATA", "product": "DATA SSD", "revision": "1.0"} }
  ] })";

sim::Scenario Station() {
  // On a parse error, ADD_FAILURE records a non-fatal failure and an empty scenario is returned.
  // The test keeps running and fails on its later expectations instead of crashing here.
  auto load = sim::ParseScenario(kStation, "requests.json");
  if (!load.scenario) {
    ADD_FAILURE() << load.error;
    return {};
  }
  return *load.scenario;
}

struct Sent {
  std::uint32_t code;
  bool ok;
  std::uint32_t tick;
};

TEST(HandleOnSim, PcieProbeWakesASleepingDriverOnceAndAsksAgainASecondLater) {
  sim::Machine machine(Station(), {0.001, "."});
  struct Case {
    int disk;
    bool accepted;
  } cases[] = {{2, true}, {3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disk);
    // Each case gets a fresh handle, and the request log is cleared, so the log holds only this
    // probe's requests.
    DeviceHandle h(machine.Port());
    machine.ClearRequestLog();
    // Ticks are read around the probe alone, so the wait between the two Identify commands shows
    // up in `took`.
    const std::uint32_t start = machine.Port().clock.TickCount();
    EXPECT_EQ(h.ProbePhysicalDrive(c.disk, kProbePcie), c.accepted);
    const std::uint32_t took = machine.Port().clock.TickCount() - start;
    std::vector<std::pair<int, bool>> miniport;  // opcode (-1 for the wake-up), result
    // Only miniport requests are kept. The probe's other control requests are left out of the
    // compared sequence.
    for (const auto& e : machine.RequestLog()) {
      if (e.code == platform::ioctl::kScsiMiniport) miniport.emplace_back(e.opcode, e.ok);
    }
    if (c.accepted) {
      // The first Identify (opcode 0x06) fails because the driver sleeps. The wake-up control
      // request succeeds, and the repeated Identify then succeeds.
      const std::vector<std::pair<int, bool>> expected{{0x06, false}, {-1, true}, {0x06, true}};
      EXPECT_EQ(miniport, expected) << "Identify, the wake-up, Identify once more";
      EXPECT_GE(took, 1000u) << "a second passes before the second Identify";
      EXPECT_TRUE(h.GetKindFlags() & KIND_NVME_MINIPORT);
    } else {
      const std::vector<std::pair<int, bool>> expected{{0x06, false}, {-1, false}};
      EXPECT_EQ(miniport, expected) << "a refused wake-up is not followed by another Identify";
      EXPECT_LT(took, 1000u);
      // A drive whose driver refuses to wake gets no kind flags at all.
      EXPECT_EQ(h.GetKindFlags(), 0u);
    }
  }
  // Every handle was destroyed at the end of its loop pass. A count of zero shows the probe left
  // no device open.
  EXPECT_EQ(machine.OpenHandleCount(), 0);
}

TEST(HandleOnSim, CompletionTheDriverNeverWroteIsATransportFailure) {
  sim::Machine machine(Station(), {0.001, "."});
  DeviceHandle h(machine.Port());
  // The probe runs before the fault is armed, so it does not consume the one garbled request.
  ASSERT_TRUE(h.ProbePhysicalDrive(1, kProbePcie));
  sim::Fault lost;
  lost.request = sim::RequestKind::Miniport;
  lost.effect = sim::FaultEffect::Garble;
  lost.garble = sim::Garble::NoCompletion;
  // With times = 1, only the next miniport request is garbled, and the second Identify below finds
  // the driver behaving normally again.
  lost.times = 1;
  ASSERT_TRUE(machine.InjectFault(1, lost));

  std::array<std::uint8_t, 4096> identify{};
  // The 0xEE fill shows whether the failed Identify wrote anything into the caller's buffer.
  identify.fill(0xEE);
  EXPECT_FALSE(h.NvmeIdentify(identify, platform::nvme::Cns::kController))
      << "the request went through, its completion did not";
  EXPECT_EQ(identify[0], 0xEE) << "nothing is handed out";
  EXPECT_TRUE(h.NvmeIdentify(identify, platform::nvme::Cns::kController)) << "a written completion reads as before";
  // Control requests carry no NVMe command, so no completion either.
  ASSERT_TRUE(machine.InjectFault(1, lost));
  // The fault is armed again, yet the control request still succeeds, because the handle looks for
  // no NVMe completion in it.
  EXPECT_TRUE(h.SendDriverControl(kDriverWakeUp));
}

TEST(HandleOnSim, AdapterThatTakesOnlyPageAlignedBuffersServesEveryRequest) {
  sim::Machine machine(Station(), {0.001, "."});
  // The USB bridge: INQUIRY, READ CAPACITY(16), the first block and the GPIO
  // query of the probe, then NVMe commands and the board's requests.
  DeviceHandle bridge(machine.Port());
  // The bridge route is probed on purpose, so every later request goes through the adapter that
  // demands aligned buffers.
  ASSERT_TRUE(bridge.ProbePhysicalDrive(4, kProbeUsbBridge));
  EXPECT_EQ(bridge.GetCapacity(), 1000u);
  std::array<std::uint8_t, 4096> identify{};
  EXPECT_TRUE(bridge.NvmeIdentify(identify, platform::nvme::Cns::kController));
  // Bytes 4 onward of NVMe Identify Controller data hold the serial number. They match the nvme
  // serial given for disk 4 in the scenario.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&identify[4]), 12), "VK0000000004");
  std::array<std::uint8_t, 512> page{};
  EXPECT_TRUE(bridge.GpioReadSector(6, page));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&page[8]), 4), "PORT");
  std::array<char, 30> text{};
  // The result is not checked here. The request log check at the end still requires this request
  // to have succeeded.
  bridge.ReadBoardLocationText(text);
  EXPECT_TRUE(bridge.GpioSet(2, 0));
  // After GpioSet(2, 0), the simulator reports slot 4 as unpowered.
  EXPECT_EQ(machine.SlotPowered(4), false);

  // A plain disk on such an adapter: a caller's buffer off a page boundary too.
  testing::TestHandle plain(machine.Port());
  // Opening and closing records drive 5 in the handle. The kind flags are then set by hand instead
  // of by a probe.
  plain.OpenPhysicalDrive(5);
  plain.Close();
  plain.SetKindFlags(KIND_PHYSICAL_DRIVE);
  std::array<std::uint8_t, 56> inquiry{};
  ASSERT_TRUE(plain.Inquiry(inquiry));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&inquiry[16]), 8), "DATA SSD");
  std::uint64_t blocks = 0;
  EXPECT_TRUE(plain.ReadCapacity16(&blocks, nullptr));
  EXPECT_EQ(blocks, 1000u);
  std::vector<std::uint8_t> storage(8192 + 512);
  // The span starts 8 bytes into the storage rather than at the allocation's start. The extra 8192
  // bytes keep it inside the vector.
  const std::span<std::uint8_t> offPage(storage.data() + 8, 512);
  ASSERT_TRUE(plain.Read10(1, 1, offPage));
  // A block that is not all zeros shows the data reached the caller's unaligned span and not only
  // an internal buffer.
  EXPECT_NE(std::count(offPage.begin(), offPage.end(), 0), 512) << "the block's data came back to the caller";
  // Every logged request succeeded, covering both the bridge and the plain disk.
  for (const auto& e : machine.RequestLog()) EXPECT_TRUE(e.ok) << e.device << " " << e.opcode;
}

TEST(HandleOnSim, FailedCapacityReadAfterALargeBlockDriveGoesBackToSectors) {
  sim::Machine machine(Station(), {0.001, "."});
  testing::TestHandle h(machine.Port());
  h.OpenPhysicalDrive(1);
  h.QueryAddressAndBus();
  h.Close();
  // The flags are set by hand after the address query, so the handle is treated as an NVMe
  // miniport drive without a probe.
  h.SetKindFlags(KIND_PHYSICAL_DRIVE | KIND_NVME_MINIPORT);
  std::uint64_t blocks = 0;
  std::uint32_t length = 0;
  ASSERT_TRUE(h.ReadCapacity16(&blocks, &length));
  // Disk 1 has 4096-byte blocks, so the block factor is 4096 / 512 = 8.
  ASSERT_EQ(h.GetBlockFactor(), 8);

  sim::Fault fails;
  fails.request = sim::RequestKind::PassThrough;
  // The fault hits only pass-through requests with opcode 0x9E, which is READ CAPACITY(16), and
  // only once. Error code 1117 is what the simulator reports.
  fails.opcode = 0x9E;
  fails.times = 1;
  fails.error = 1117;
  ASSERT_TRUE(machine.InjectFault(1, fails));
  // Both outputs are preset to 1, so the zeros below show the failed read reset them.
  blocks = length = 1;
  EXPECT_FALSE(h.ReadCapacity16(&blocks, &length));
  EXPECT_EQ(blocks, 0u);
  EXPECT_EQ(length, 0u);
  // A failed capacity read returns the factor to 1, as in the "command fails" case of the SCSI
  // command tests.
  EXPECT_EQ(h.GetBlockFactor(), 1);
  // A block read now moves one sector per block, and fits a sector's buffer.
  std::array<std::uint8_t, 512> sector{};
  // With factor 1, one block needs 512 bytes. With factor 8 it would need 4096, and Read10 would
  // refuse this buffer before sending anything.
  EXPECT_TRUE(h.Read10(0, 1, sector));
}

}  // namespace
}  // namespace vk::device
