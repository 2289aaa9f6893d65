// The device list over a scanned simulated station.
#include <gtest/gtest.h>

#include "console/device_list.h"
#include "console/initial_scan.h"
#include "sim/machine.h"
#include "sim/scenario.h"
#include "station/target_scan.h"
#include "../station/station_builder.h"

namespace vk::console {
namespace {

struct Listed {
  explicit Listed(const char* station) : Listed(testing::BuiltinStation(station)) {}
  explicit Listed(sim::Scenario station) : machine(std::move(station), {0.001, "."}), inventory(machine.Port()),
        scan(inventory, devices, nullptr), list({&devices, &scan, nullptr, nullptr}) {
    list.CreateDeviceInfoList();
    count = scan.ScanTargets({});
    list.MapRowsToTargets(count);
    list.UpdateDeviceInfo(RunResults::kClear);
  }

  sim::Machine machine;
  station::DeviceInventory inventory;
  controller::DiskDevices devices;
  station::TargetScan scan;
  DeviceList list;
  int count = 0;
};

TEST(DeviceList, PlainStationFillsRowsInScanOrder) {
  Listed l("pcie-nvme");
  ASSERT_EQ(l.count, 5);
  const ListRow& row = l.list.Row(0);
  EXPECT_EQ(row.caption, " ");
  EXPECT_EQ(row.cells[kDevNo], "Disk1");
  EXPECT_EQ(row.cells[kMode], "ISP");
  EXPECT_EQ(row.cells[kSerialNumber], "VK0000000001");
  EXPECT_EQ(row.cells[kModelName], "VK4810 512GB" + std::string(28, ' ')) << "the 40 characters as the drive pads them";
  EXPECT_FALSE(row.cells[kPowerOnCount].empty());
  EXPECT_EQ(row.cells[kCapacity], "488GB");
  EXPECT_TRUE(l.list.CellUsesDefaultColours(0, 2));
  EXPECT_FALSE(l.list.CellUsesDefaultColours(0, 1));
  EXPECT_EQ(l.list.Row(5).cells[kDevNo], "Disk6");
  EXPECT_TRUE(l.list.Row(5).cells[kCapacity].empty());
  EXPECT_FALSE(l.list.CellUsesDefaultColours(5, 3));
  EXPECT_FALSE(l.list.TesterPictureVisible());
  EXPECT_EQ(l.list.Info(2).deviceNumber, 3);
  // A drive found only through its SCSI port has no capacity.
  EXPECT_EQ(l.list.Row(4).cells[kCapacity], "0KB");
  EXPECT_EQ(l.list.Row(4).cells[kCapSectors], "0000000000000000");

  // Reset without clearing changes no cell; with clearing keeps only Dev No.
  l.list.Row(0).cells[kStatus] = "Success";
  l.list.Row(0).gauge = {100, GaugeColour::Blue};
  l.list.ResetDeviceInfo(false);
  EXPECT_EQ(l.list.Row(0).cells[kStatus], "Success");
  EXPECT_EQ(l.list.Row(0).gauge.position, 100);
  l.list.ResetDeviceInfo(true);
  EXPECT_EQ(l.list.Row(0).cells[kDevNo], "Disk1");
  EXPECT_TRUE(l.list.Row(0).cells[kStatus].empty());
  EXPECT_TRUE(l.list.Row(0).cells[kModelName].empty());
  EXPECT_EQ(l.list.Row(0).gauge.position, 0);
}

TEST(DeviceList, UnreadablePagesLeaveModeAndCountEmpty) {
  Listed l("pcie-nvme");
  sim::Fault fault;
  fault.request = sim::RequestKind::Miniport;
  fault.effect = sim::FaultEffect::NvmeStatus;
  fault.nvmeStatus = 0x0006;
  for (int opcode : {0xC2, 0x02}) {
    fault.opcode = opcode;
    ASSERT_TRUE(l.machine.InjectFault(1, fault));
  }
  l.list.UpdateDeviceInfo(RunResults::kKeep);
  EXPECT_EQ(l.list.Row(0).cells[kMode], "");
  EXPECT_EQ(l.list.Row(0).cells[kPowerOnCount], "");
  EXPECT_EQ(l.list.Row(0).cells[kSerialNumber], "VK0000000001") << "the row is still filled";
}

// A USB drive whose bridge reports `portId` as its port code.
std::string UsbDrive(int number, std::uint32_t portId) {
  char text[512];
  std::snprintf(text, sizeof text, R"({ "number": %d, "bus": "usb", "capacity_blocks": 1000000,
      "bridge": {"kind": "tunnel", "port_id": %u},
      "nvme": {"serial": "VK%010d", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79"} })",
                number, portId, number);
  return text;
}

TEST(DeviceList, UsbStationUsesThePortCodes) {
  // Group 0xA5 of four positions, then group 0xA6: scan order is not row order.
  Listed l(testing::ParseStation(testing::Station(
      {testing::kSystemDisk, UsbDrive(1, 0x80A50403), UsbDrive(2, 0x80A50401), UsbDrive(3, 0x80A60402)})));
  ASSERT_EQ(l.count, 3);
  ASSERT_TRUE(l.scan.UsbMode());
  std::vector<std::string> serials;
  for (int i = 0; i < 8; ++i) serials.push_back(l.list.Row(i).cells[kSerialNumber]);
  EXPECT_EQ(serials, (std::vector<std::string>{"VK0000000002", "", "VK0000000001", "", "", "VK0000000003", "", ""}));
  EXPECT_EQ(l.list.Info(2).port, 3);
  EXPECT_EQ(l.list.Info(2).groupId, 0xA5);
  EXPECT_EQ(l.list.Info(5).groupId, 0xA6);
  EXPECT_EQ(l.list.Info(5).deviceNumber, 3);
  EXPECT_TRUE(l.list.LayoutNote().empty());
}

// A PCIe tester station after the initial scan's station work.
struct TesterListed {
  explicit TesterListed(const char* station) : TesterListed(testing::BuiltinStation(station)) {}
  explicit TesterListed(sim::Scenario station)
      : machine(std::move(station), {0.001, "."}), inventory(machine.Port()), scan(inventory, devices, nullptr),
        slots(machine.Port()), list({&devices, &scan, &slots, nullptr}) {
    list.CreateDeviceInfoList();
    const auto outcome = RunInitialScan(scan, slots, list, {}, true);
    count = outcome.targets;
    note = outcome.layoutNote;
  }
  ~TesterListed() { slots.TearDown(); }
  std::vector<std::string> Serials() const {
    std::vector<std::string> serials;
    for (int i = 0; i < kRows; ++i) serials.push_back(list.Row(i).cells[kSerialNumber]);
    return serials;
  }
  sim::Machine machine;
  station::DeviceInventory inventory;
  controller::DiskDevices devices;
  station::TargetScan scan;
  station::SlotControl slots;
  DeviceList list;
  int count = 0;
  std::string note;
};

TEST(DeviceList, TesterRowsFollowTheSwitchPorts) {
  {
    TesterListed l("pcie-8748-vb516");
    EXPECT_TRUE(l.list.TesterPictureVisible());
    const auto serials = l.Serials();
    // Order 1, 2, 3, 4, 8, 7, 6, 5 of the eight-slot board.
    EXPECT_EQ(serials[0], "VK0000000201");
    EXPECT_EQ(serials[4], "VK0000000208");
    EXPECT_EQ(serials[7], "VK0000000205");
    EXPECT_EQ(l.list.Info(4).port, 7) << "switch port 8";
    EXPECT_FALSE(l.list.Row(0).cells[kTransferMode].empty());
    EXPECT_EQ(l.list.Row(0).cells[kTransferMode].rfind("Gen", 0), 0u);
  }
  {
    TesterListed l("pcie-8748-vb517");
    const auto serials = l.Serials();
    // Order 3, 4, 8, 7 per four-slot board; the second board starts at row 4.
    EXPECT_EQ(serials[0], "VK0000000301");
    EXPECT_EQ(serials[1], "VK0000000302");
    EXPECT_EQ(serials[2], "VK0000000303");
    EXPECT_EQ(serials[3], "");
    EXPECT_EQ(serials[4], "VK0000000304");
    EXPECT_EQ(serials[7], "VK0000000305");
    EXPECT_EQ(l.list.Info(4).boardIndex, 1);
  }
  {
    // No slot order is known for the PEX 8732: its drives show as on a plain
    // station, row i holding target i, and the tester picture is shown.
    TesterListed l("pcie-8732");
    ASSERT_EQ(l.count, 6);
    EXPECT_TRUE(l.list.TesterPictureVisible());
    const auto serials = l.Serials();
    for (int i = 0; i < kRows; ++i) {
      EXPECT_EQ(serials[static_cast<std::size_t>(i)], i < 6 ? "VK000000050" + std::to_string(i + 1) : "") << i;
      EXPECT_EQ(l.list.Info(i).port, 0) << "no switch port is claimed";
    }
    EXPECT_TRUE(l.note.empty());
  }
}

TEST(DeviceList, UnknownSwitchLaysOutNoRowsAndSaysWhy) {
  // The eight-slot board of the PEX 8732 station, behind a switch nobody knows.
  sim::Scenario station = testing::BuiltinStation("pcie-8732");
  ASSERT_EQ(station.pcie.switches.size(), 1u);
  station.pcie.switches[0].identity = 0x874710B5;
  TesterListed l(std::move(station));
  ASSERT_EQ(l.count, 6);
  EXPECT_TRUE(l.list.TesterPictureVisible());
  EXPECT_EQ(l.Serials(), std::vector<std::string>(kRows, ""));
  for (int i = 0; i < kRows; ++i) EXPECT_EQ(l.list.Info(i).disk, nullptr) << i;
  EXPECT_EQ(l.note, "No rows: switch 874710B5 with 0 slots per board has no slot order");
  EXPECT_EQ(l.list.LayoutNote(), l.note);
}

}  // namespace
}  // namespace vk::console
