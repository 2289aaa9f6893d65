// The target scan on small simulated stations: which pass runs, how many
// targets it takes, and what it leaves out.
#include <gtest/gtest.h>

#include "sim/machine.h"
#include "station/target_scan.h"
#include "station_builder.h"

namespace vk::station {
namespace {

using testing::kSystemDisk;
using testing::NvmeDisk;
using testing::Station;
using testing::UsbDisk;

// Builds a simulated machine from the listed disk descriptions, an inventory on its port, and a
// TargetScan that fills `devices` and appends each message as "caption: text" to `messages`.
// Initialization follows declaration order, so `machine` exists before `inventory` takes its port,
// and `devices` and `messages` exist before `scan` refers to them.
struct Scan {
  explicit Scan(const std::vector<std::string>& disks)
      : machine(testing::ParseStation(Station(disks)), {0.001, "."}),
        inventory(machine.Port()),
        scan(inventory, devices, [this](std::string_view caption, std::string_view text) {
          messages.push_back(std::string(caption) + ": " + std::string(text));
        }) {}
  sim::Machine machine;
  DeviceInventory inventory;
  controller::DiskDevices devices;
  std::vector<std::string> messages;
  TargetScan scan;
};

TEST(TargetScan, UsbPassWinsOverPcie) {
  Scan s({kSystemDisk, NvmeDisk(1, 2), UsbDisk(2, "tunnel"), UsbDisk(3, "tunnel")});
  // With default options the USB pass runs: the two tunnel drives become targets and the NVMe
  // drive is not counted.
  EXPECT_EQ(s.scan.ScanTargets({}), 2);
  EXPECT_TRUE(s.scan.UsbMode());
  EXPECT_TRUE(s.devices.slots[0].Handle()->GetKindFlags() & device::KIND_USB_TUNNEL);

  // Without USB bridge support only the PCIe pass runs.
  EXPECT_EQ(s.scan.ScanTargets({.usbBridgeSupported = false, .defaultCmdTimeOut = 5}), 1);
  // Only the NVMe drive is counted now, and the scan reports it is no longer in USB mode.
  EXPECT_FALSE(s.scan.UsbMode());
  EXPECT_EQ(s.devices.slots[0].GetShortName(), "PHYSICALDRIVE1");
  // Slot 1 held the second USB drive after the first scan; it is empty now, so each scan starts
  // from clean slots rather than adding to the old ones.
  EXPECT_FALSE(s.devices.slots[1].IsAttached()) << "the slots are reset from the template";
  // Handles from both scans have all been closed.
  EXPECT_EQ(s.machine.OpenHandleCount(), 0);
}

TEST(TargetScan, UsbClassesThatAreNoTargets) {
  Scan s({kSystemDisk, UsbDisk(1, "bridge_chip"), UsbDisk(2, "power_board"), UsbDisk(3, "plain"),
          UsbDisk(4, "tester"), UsbDisk(5, "asmedia"), UsbDisk(6, "other_maker"), UsbDisk(7, "tunnel")});
  // Only requests made by the scan below stay in the log.
  s.machine.ClearRequestLog();
  // Of seven bridge classes only "tunnel" (disk 7) yields a target.
  EXPECT_EQ(s.scan.ScanTargets({}), 1);
  EXPECT_EQ(s.devices.slots[0].GetShortName(), "PHYSICALDRIVE7");
  // Bridges of the maker's other classes are never asked for the tunnel.
  for (const auto& entry : s.machine.RequestLog()) {
    // Any logged request with either of these opcodes must go to disk 3 ("plain") or disk 7
    // ("tunnel").
    if (entry.opcode == 0x3B || entry.opcode == 0x3C) {
      EXPECT_TRUE(entry.device == "PHYSICALDRIVE3" || entry.device == "PHYSICALDRIVE7") << entry.device;
    }
  }
}

TEST(TargetScan, TesterBoardOnlyAsAPhysicalDriveInItsPass) {
  Scan s({kSystemDisk, UsbDisk(1, "tester", R"(, "letters": ["T"])")});
  // Probing for tester boards lists the board as a physical drive carrying the tester-board kind
  // flag.
  s.inventory.Scan(device::kProbeTesterBoard, 10);
  ASSERT_EQ(s.inventory.Count(), 1);
  EXPECT_EQ(s.inventory.Handle(0).GetShortName(), "PHYSICALDRIVE1");
  EXPECT_TRUE(s.inventory.Handle(0).GetKindFlags() & device::KIND_TESTER_BOARD);
  // Clears the list so the count below reflects only the bridge probe.
  s.inventory.Reset();
  s.inventory.Scan(device::kProbeUsbBridge, 10);
  // The bridge probe leaves the tester board out.
  EXPECT_EQ(s.inventory.Count(), 0);
}

TEST(TargetScan, SeventeenDrivesGiveTheMessageOnceAndSixteenTargets) {
  std::vector<std::string> disks{kSystemDisk};
  for (int i = 1; i <= 17; ++i) disks.push_back(UsbDisk(i, "tunnel"));
  Scan s(disks);
  // Seventeen candidates stop at 16 targets, and the limit's message is sent once, not once per
  // extra drive.
  EXPECT_EQ(s.scan.ScanTargets({}), 16);
  EXPECT_EQ(s.messages, std::vector<std::string>{"Error: too many target device found!!"});
}

TEST(TargetScan, SystemDriveIsNeverCounted) {
  // A VK4810 drive holding the system volume: probed and attached through
  // "c:", but its slot goes to the next drive.
  Scan s({NvmeDisk(0, 1, R"(, "letters": ["C"])"), NvmeDisk(1, 2), NvmeDisk(2, 3)});
  // Disk 0 carries the C volume; only disks 1 and 2 are counted, and they fill slots 0 and 1.
  EXPECT_EQ(s.scan.ScanTargets({}), 2);
  EXPECT_EQ(s.devices.slots[0].GetShortName(), "PHYSICALDRIVE1");
  EXPECT_EQ(s.devices.slots[1].GetShortName(), "PHYSICALDRIVE2");
  EXPECT_EQ(s.machine.Volume('C').lockCount, 0) << "the system volume is never locked";
}

TEST(TargetScan, RdtDrivesGetThreeTimesTheTimeout) {
  Scan s({kSystemDisk, NvmeDisk(1, 2, "", R"(, "run_mode": "rdt")"), NvmeDisk(2, 3)});
  ASSERT_EQ(s.scan.ScanTargets({.usbBridgeSupported = true, .defaultCmdTimeOut = 5}), 2);
  // The rdt drive gets 3 × 5 = 15; the plain drive keeps the default 5.
  EXPECT_EQ(s.devices.slots[0].Handle()->GetTimeout(), 15u);
  EXPECT_EQ(s.devices.slots[1].Handle()->GetTimeout(), 5u);
}

TEST(TargetScan, DriveOfAnotherControllerIsLeftOut) {
  Scan s({kSystemDisk, NvmeDisk(1, 2, "", R"(, "controller_model": "VK4800")"), NvmeDisk(2, 3)});
  // The drive reporting another controller model is skipped, so disk 2 moves up to slot 0.
  EXPECT_EQ(s.scan.ScanTargets({}), 1);
  EXPECT_EQ(s.devices.slots[0].GetShortName(), "PHYSICALDRIVE2");
}

// A SATA data disk: no target, but its failed probe goes through the same
// scratch handle the next probe uses.
std::string SataDisk(int number, int port) {
  char text[256];
  // The text is formatted into a fixed 256-byte buffer, which snprintf truncates rather than
  // overruns.
  std::snprintf(text, sizeof text, R"({ "number": %d, "bus": "sata", "scsi": {"port": %d}, "capacity_blocks": 2000000,
      "inquiry": {"vendor": "ATA", "product": "DATA DISK", "revision": "1.0"} })",
                number, port);
  return text;
}

TEST(TargetScan, DriveSeenOnlyAsItsScsiPortIsReachedThroughItsOwnPort) {
  // Disk 3 is reachable only through SCSI port 6; the SATA disk on port 1 is probed just before it
  // and is no target.
  Scan s({kSystemDisk, NvmeDisk(1, 2), SataDisk(2, 1), NvmeDisk(3, 6, R"(, "port_only": true)")});
  // The second scan probes with the handles the first one listed.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(s.scan.ScanTargets({.usbBridgeSupported = false, .defaultCmdTimeOut = 5}), 2);
    const controller::DiskDevice& portOnly = s.devices.slots[1];
    ASSERT_TRUE(portOnly.IsAttached());
    EXPECT_EQ(portOnly.GetShortName(), "SCSI 6:");
    // The handle must carry port 6 even though the SATA disk's failed probe used the same scratch
    // handle with port 1.
    EXPECT_EQ(portOnly.Handle()->GetPort(), 6) << "not the SATA disk's port its failed probe left";
    // A port-only drive has no disk device to ask, so its capacity stays 0.
    EXPECT_EQ(portOnly.Handle()->GetCapacity(), 0u);
    std::array<char, 32> serial{};
    portOnly.CopySerialNumber(serial);
    // The serial's first 13 characters identify disk 3, the drive on port 6.
    EXPECT_EQ(std::string(serial.data()).substr(0, 13), "VK0000000003 ") << "the drive on port 6";
    EXPECT_EQ(s.machine.OpenHandleCount(), 0);
  }
}

TEST(TargetScan, PortOnlyDriveKeepsNoLocationOfAnEarlierScan) {
  Scan s({kSystemDisk, UsbDisk(1, "tunnel"), NvmeDisk(2, 6, R"(, "port_only": true)")});
  ASSERT_EQ(s.scan.ScanTargets({}), 1);
  // The USB drive leaves a non-empty location record on its handle.
  ASSERT_NE(s.devices.slots[0].Handle()->GetLocationRecord(), device::LocationRecord{});
  // The PCIe pass finds the port-only drive on the handle the USB drive had.
  ASSERT_EQ(s.scan.ScanTargets({.usbBridgeSupported = false, .defaultCmdTimeOut = 5}), 1);
  const device::DeviceHandle& h = *s.devices.slots[0].Handle();
  EXPECT_EQ(h.GetShortName(), "SCSI 6:");
  // Reused for the port-only drive, the handle has an empty location record and a block factor of
  // 1, not the USB drive's values.
  EXPECT_EQ(h.GetLocationRecord(), device::LocationRecord{});
  EXPECT_EQ(h.GetBlockFactor(), 1);
}

}  // namespace
}  // namespace vk::station
