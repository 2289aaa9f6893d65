// The device inventory on small simulated stations: which devices it lists,
// through which path, with which marks.
#include <gtest/gtest.h>

#include "sim/machine.h"
#include "sim/scenario.h"
#include "station_builder.h"
#include "station/device_inventory.h"

namespace vk::station {
namespace {

// Builds one NVMe disk's scenario JSON. `extra` is pasted right after capacity_blocks inside the
// disk object, so it must begin with a comma, as `, "letters": ["D"]` does. The number fills both
// the disk number and the ten-digit, zero-padded serial.
std::string NvmeDisk(int number, int port, const char* extra = "") {
  char text[512];
  std::snprintf(text, sizeof text,
                R"({ "number": %d, "bus": "nvme", "scsi": {"port": %d}, "capacity_blocks": 1000000%s,
                     "nvme": {"serial": "VK%010d", "model": "VK4810 512GB", "firmware": "V1023A0",
                              "vendor_id": "0x1D79"} })",
                number, port, extra, number);
  return text;
}

constexpr char kSystemDisk[] = R"({ "number": 0, "bus": "sata", "letters": ["C"], "scsi": {"port": 0},
    "capacity_blocks": 1000000, "inquiry": {"vendor": "ATA", "product": "SYSTEM SSD", "revision": "1.0"} })";

// The station has SATA disk 0 holding C, NVMe disk 1 with volume D and NVMe disk 2 with no letter.
// The PCIe pass lists disk 1 through its volume and disk 2 as a physical drive, in disk order.
TEST(Inventory, PciePassListsDrivesOnceAndMarksTheSystemDisk) {
  const std::string json = std::string(R"({ "name": "t", "disks": [ )") + kSystemDisk + "," +
                           NvmeDisk(1, 2, R"(, "letters": ["D"])") + "," + NvmeDisk(2, 3) + "] }";
  sim::Machine machine(testing::ParseStation(json), {0.001, "."});
  DeviceInventory inventory(machine.Port());
  inventory.Scan(device::kProbePcie, 5);
  EXPECT_EQ(inventory.SystemDisk(), 0);
  ASSERT_EQ(inventory.Count(), 2) << "the SATA system disk is no target; each NVMe drive once";
  device::DeviceHandle& volume = inventory.Handle(0);
  EXPECT_EQ(volume.GetShortName(), "d:") << "a drive with a lettered volume is listed through it";
  EXPECT_EQ(volume.GetDeviceNumber(), 1);
  EXPECT_TRUE(volume.GetKindFlags() & device::KIND_VOLUME);
  EXPECT_TRUE(volume.GetKindFlags() & device::KIND_NVME_MINIPORT);
  device::DeviceHandle& drive = inventory.Handle(1);
  EXPECT_EQ(drive.GetShortName(), "PHYSICALDRIVE2");
  EXPECT_EQ(drive.GetCapacity(), 1000000u);
  EXPECT_EQ(drive.GetTimeout(), 65536u) << "the probe time-out is reset after each probe";
  // The scan leaves no handle open and volume D unlocked, so nothing it used is still held
  // afterwards.
  EXPECT_EQ(machine.OpenHandleCount(), 0);
  EXPECT_EQ(machine.Volume('D').lockedBy, platform::kInvalidHandle);

  // Reset returns the first handle to its empty values: no kind flags and port 255.
  inventory.Reset();
  EXPECT_EQ(inventory.Handle(0).GetKindFlags(), 0u);
  EXPECT_EQ(inventory.Handle(0).GetPort(), 255);
}

// The NVMe drive that the PCIe pass would list is not found by the USB bridge pass, so the count
// is 0.
TEST(Inventory, UsbPassFindsNoMiniportDrives) {
  const std::string json = std::string(R"({ "name": "t", "disks": [ )") + kSystemDisk + "," + NvmeDisk(1, 2) + "] }";
  sim::Machine machine(testing::ParseStation(json), {0.001, "."});
  DeviceInventory inventory(machine.Port());
  inventory.Scan(device::kProbeUsbBridge, 5);
  EXPECT_EQ(inventory.Count(), 0);
}

}  // namespace
}  // namespace vk::station
