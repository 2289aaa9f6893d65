// Device handles against the simulated station: the volume lock and remount
// as the system sees them, statuses from faults the drives raise, and the
// time-out every request carries.
#include <gtest/gtest.h>

#include <array>

#include "platform/bytes.h"
#include "platform/control_codes.h"
#include "sim/machine.h"
#include "sim/scenario.h"
#include "test_handle.h"

namespace vk::device {
namespace {

constexpr char kStation[] = R"({
  "name": "handles", "os_major_version": 10,
  "disks": [
    { "number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0}, "capacity_blocks": 1000000,
      "inquiry": {"vendor": "ATA", "product": "SYSTEM SSD", "revision": "1.0"} },
    { "number": 1, "bus": "nvme", "letters": ["E"], "scsi": {"port": 2}, "capacity_blocks": 2000, "block_length": 4096,
      "nvme": {"serial": "VK0000000001", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79"} },
    { "number": 2, "bus": "nvme", "letters": ["F"], "lockable": false, "scsi": {"port": 3}, "capacity_blocks": 1000,
      "nvme": {"serial": "VK0000000002", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79"} },
    { "number": 3, "bus": "usb", "letters": ["G"], "capacity_blocks": 1000,
      "inquiry": {"vendor": "KVN", "product": "USB BRIDGE", "revision": "1.00"} }
  ] })";

sim::Scenario Station(std::uint32_t osMajor) {
  auto load = sim::ParseScenario(kStation, "handles.json");
  if (!load.scenario) {
    ADD_FAILURE() << load.error;
    return {};
  }
  load.scenario->osMajorVersion = osMajor;
  return *load.scenario;
}

// A handle on a volume, as the volume probe leaves it.
void MakeVolume(testing::TestHandle& h, char letter, bool systemDisk) {
  h.OpenVolume(letter);
  h.QueryAddressAndBus();
  h.Close();
  h.SetKindFlags(KIND_VOLUME);
  h.SetSystemDisk(systemDisk);
}

TEST(HandleOnSim, VolumeIsLockedDismountedAndMountedAgain) {
  for (std::uint32_t major : {10u, 5u}) {
    SCOPED_TRACE(major);
    sim::Machine machine(Station(major), {0.001, "."});
    testing::TestHandle h(machine.Port());
    MakeVolume(h, 'E', false);
    ASSERT_TRUE(h.Open(LockFailure::kClose));
    EXPECT_TRUE(h.GetKindFlags() & KIND_VOLUME_LOCKED);
    auto state = machine.Volume('E');
    EXPECT_NE(state.lockedBy, platform::kInvalidHandle);
    EXPECT_EQ(state.mounted, major == 5) << "dismounted from version 6 on";

    // While locked, nobody else gets the volume.
    testing::TestHandle other(machine.Port());
    MakeVolume(other, 'E', false);
    EXPECT_FALSE(other.Open(LockFailure::kKeepOpen));

    h.Close();
    state = machine.Volume('E');
    EXPECT_EQ(state.lockedBy, platform::kInvalidHandle);
    EXPECT_TRUE(state.mounted);
    EXPECT_EQ(state.dismountCount, major == 5 ? 0 : 1);
    EXPECT_EQ(state.remountCount, major == 5 ? 0 : 1);
    EXPECT_EQ(machine.OpenHandleCount(), 0);
  }
}

TEST(HandleOnSim, SystemVolumeAndVolumeInUse) {
  sim::Machine machine(Station(10), {0.001, "."});
  testing::TestHandle system(machine.Port());
  MakeVolume(system, 'C', true);
  std::array<std::uint8_t, 56> inquiry{};
  EXPECT_TRUE(system.Inquiry(inquiry));
  EXPECT_EQ(machine.Volume('C').lockCount, 0) << "the system volume is never locked";

  testing::TestHandle busy(machine.Port());
  MakeVolume(busy, 'F', false);
  EXPECT_FALSE(busy.Open(LockFailure::kClose));
  EXPECT_FALSE(busy.IsOpen());
  EXPECT_TRUE(busy.Open(LockFailure::kKeepOpen)) << "commands that may go on unlocked keep the handle";
  EXPECT_FALSE(busy.GetKindFlags() & KIND_VOLUME_LOCKED);
  busy.Close();
  std::array<std::uint8_t, 1024> block{};
  EXPECT_FALSE(busy.WriteBuffer(0xFF, 0, 2, block)) << "writing needs the lock";
  EXPECT_EQ(machine.OpenHandleCount(), 0);
}

TEST(HandleOnSim, StatusesFromDriveFaults) {
  sim::Machine machine(Station(10), {0.001, "."});
  testing::TestHandle h(machine.Port());
  h.OpenPhysicalDrive(1);
  h.QueryAddressAndBus();
  h.Close();
  h.SetKindFlags(KIND_PHYSICAL_DRIVE);

  std::vector<std::uint8_t> ataOk(32, 0);
  ataOk[0] = 0x72;
  ataOk[8] = 0x09;
  ataOk[21] = 0x50;
  // One pass-through request answered with the given effect.
  auto once = [](sim::FaultEffect effect, std::uint32_t error = 0, std::vector<std::uint8_t> sense = {}) {
    sim::Fault f;
    f.request = sim::RequestKind::PassThrough;
    f.times = 1;
    f.effect = effect;
    f.error = error;
    f.scsiStatus = effect == sim::FaultEffect::ScsiStatus ? 2 : 0;
    f.sense = std::move(sense);
    f.delayMs = 10;
    return f;
  };
  struct Case {
    const char* name;
    sim::Fault fault;
    std::uint8_t status, senseKey;
  } cases[] = {
      {"system refuses a parameter", once(sim::FaultEffect::Error, 87), srb::kStatusBufferTooBig, 5},
      {"device failure", once(sim::FaultEffect::Error, 1117), srb::kStatusError, 4},
      {"time-out", once(sim::FaultEffect::Timeout), srb::kStatusError, 4},
      {"check condition",
       once(sim::FaultEffect::ScsiStatus, 0, {0x70, 0, 0x03, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x11}), srb::kStatusError, 3},
      {"ATA return without error", once(sim::FaultEffect::ScsiStatus, 0, ataOk), srb::kStatusComplete, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(machine.InjectFault(1, c.fault));
    std::uint8_t data[56] = {};
    ScsiRequest request;
    request.command = srb::kCommandExecute;
    request.flags = srb::kFlagDataIn;
    request.dataLength = sizeof data;
    request.data = data;
    request.senseLength = 32;
    request.cdbLength = 6;
    request.cdb = {0x12, 0, 0, 0, 56, 0};
    h.ExecuteSrb(request, LockFailure::kKeepOpen);
    EXPECT_EQ(request.status, c.status);
    if (c.status != srb::kStatusComplete) {
      EXPECT_EQ(request.sense[2] & 0x0F, c.senseKey);
    }
  }

  // The disk goes away: commands fail and nothing stays open.
  sim::Fault gone;
  gone.effect = sim::FaultEffect::Gone;
  ASSERT_TRUE(machine.InjectFault(1, gone));
  std::uint64_t blocks = 1;
  EXPECT_FALSE(h.ReadCapacity16(&blocks, nullptr));
  EXPECT_EQ(blocks, 0u);
  EXPECT_EQ(machine.OpenHandleCount(), 0);
}

TEST(HandleOnSim, IdentifyCapacityAndTheTimeoutTheyCarry) {
  sim::Machine machine(Station(10), {0.001, "."});
  testing::TestHandle h(machine.Port());
  h.OpenPhysicalDrive(1);
  h.QueryAddressAndBus();
  h.Close();
  h.SetKindFlags(KIND_PHYSICAL_DRIVE | KIND_NVME_MINIPORT);
  EXPECT_EQ(h.GetPort(), 2);
  h.SetTimeout(5);
  machine.ClearRequestLog();

  std::array<std::uint8_t, 4096> identify{};
  ASSERT_TRUE(h.NvmeIdentify(identify, platform::nvme::Cns::kController));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&identify[4]), 12), "VK0000000001");
  ASSERT_TRUE(h.NvmeIdentify(identify, platform::nvme::Cns::kNamespace, 1));
  EXPECT_EQ(bytes::LoadLe64(identify.data()), 2000u) << "namespace size in blocks";
  EXPECT_EQ(identify[130], 12) << "4096-byte LBA format";

  std::uint64_t blocks = 0;
  std::uint32_t length = 0;
  ASSERT_TRUE(h.ReadCapacity16(&blocks, &length));
  EXPECT_EQ(blocks, 2000u);
  EXPECT_EQ(h.GetBlockFactor(), 8);
  std::vector<std::uint8_t> buffer(2 * 4096);
  EXPECT_TRUE(h.Read10(1999, 1, buffer));
  EXPECT_FALSE(h.Read10(2000, 1, buffer)) << "past the last block";

  const auto log = machine.RequestLog();
  ASSERT_FALSE(log.empty());
  for (const auto& entry : log) {
    if (entry.code == platform::ioctl::kScsiMiniport || entry.code == platform::ioctl::kScsiPassThroughDirect) {
      EXPECT_EQ(entry.timeoutSeconds, 5u) << entry.device;
    }
  }
  EXPECT_EQ(log[0].device, "SCSI2:");
  EXPECT_EQ(machine.OpenHandleCount(), 0);
}

TEST(HandleOnSim, UsbDriveCannotReachAMiniport) {
  sim::Machine machine(Station(10), {0.001, "."});
  testing::TestHandle h(machine.Port());
  h.OpenPhysicalDrive(3);
  h.QueryAddressAndBus();
  h.Close();
  EXPECT_EQ(h.GetBusType(), 7);
  EXPECT_EQ(h.GetPort(), 255);
  machine.ClearRequestLog();
  std::array<std::uint8_t, 4096> identify{};
  EXPECT_FALSE(h.NvmeIdentify(identify, platform::nvme::Cns::kController));
  EXPECT_TRUE(machine.RequestLog().empty()) << "no SCSI port 255 to send it to";
}

}  // namespace
}  // namespace vk::device
