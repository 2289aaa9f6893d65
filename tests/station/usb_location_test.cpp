// Where the inventory places drives behind USB bridges: the USB topology walk,
// the parent identity, the serial from the instance ID or the board, and the
// location record the controller layer reads.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "sim/machine.h"
#include "sim/scenario.h"
#include "station_builder.h"
#include "station/device_inventory.h"

namespace vk::station {
namespace {

std::string Text(const auto& field) { return std::string(field.data(), ::strnlen(field.data(), field.size())); }

const device::DeviceHandle* Listed(DeviceInventory& inventory, int disk) {
  for (int i = 0; i < inventory.Count(); ++i)
    if (inventory.Handle(i).GetDeviceNumber() == disk) return &inventory.Handle(i);
  return nullptr;
}

TEST(UsbLocation, DrivesAreMatchedToTheirHubPorts) {
  sim::Machine machine(testing::BuiltinStation("usb-gaps"), {0.001, "."});
  DeviceInventory inventory(machine.Port());
  inventory.Scan(device::kProbeUsbBridge, 5);
  EXPECT_GE(inventory.HubsSeen(), 3);
  EXPECT_GE(inventory.UsbRecordCount(), 7) << "every connected device and hub gets a record";

  struct Expect {
    int disk;
    const char* serial;
    int port, hubPortCount;
    std::uint8_t knownHub;
    const char* hubVendor;
  } expected[] = {
      {1, "KVNBRG000201", 1, 4, 1, "2109"},
      {2, "KVNBRG000203", 3, 4, 1, "2109"},
      {3, "GAPS SLOT 06", 2, 4, 1, "174C"},  // no serial in the instance ID: the board's location text
      {5, "KVNBRG000212", 4, 4, 0, "1D79"},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.disk);
    const device::DeviceHandle* handle = Listed(inventory, e.disk);
    ASSERT_NE(handle, nullptr);
    const device::PortLocation location = device::UnpackLocation(handle->GetLocationRecord());
    EXPECT_EQ(Text(location.usbSerial), e.serial);
    EXPECT_EQ(location.portNumber, e.port);
    EXPECT_EQ(location.hubPortCount, e.hubPortCount);
    EXPECT_EQ(location.knownHub, e.knownHub);
    EXPECT_EQ(Text(location.hubVendorId), e.hubVendor);
    EXPECT_EQ(Text(location.vendorId), "1D79");
  }
  EXPECT_EQ(Listed(inventory, 4), nullptr) << "the USB stick is no target";
  EXPECT_EQ(machine.OpenHandleCount(), 0);
}

TEST(UsbLocation, KnownHubsAreNumberedInTheOrderFound) {
  sim::Machine machine(testing::BuiltinStation("usb-bridge"), {0.001, "."});
  DeviceInventory inventory(machine.Port());
  inventory.Scan(device::kProbeUsbBridge, 5);
  ASSERT_EQ(inventory.Count(), 16);
  EXPECT_GE(inventory.KnownHubsSeen(), 1);
  for (int i = 0; i < inventory.Count(); ++i) {
    const auto location = device::UnpackLocation(inventory.Handle(i).GetLocationRecord());
    EXPECT_EQ(location.knownHub, 1) << i;
    EXPECT_GE(location.knownHubOrdinal, 1) << i;
    EXPECT_GT(location.portNumber, 0) << i;
  }
}

TEST(AdapterPass, PortOnlyDrivesAndListedPortsSkipped) {
  sim::Machine machine(testing::BuiltinStation("pcie-nvme"), {0.001, "."});
  DeviceInventory inventory(machine.Port());
  machine.ClearRequestLog();
  inventory.Scan(device::kProbePcie, 5);
  int portOnly = 0;
  std::set<int> listedPorts;
  for (int i = 0; i < inventory.Count(); ++i) {
    const device::DeviceHandle& h = inventory.Handle(i);
    if (h.GetKindFlags() & device::KIND_SCSI_PORT_ONLY) {
      ++portOnly;
      EXPECT_EQ(h.GetCapacity(), 0u) << "no disk device to ask";
      EXPECT_EQ(h.GetShortName().rfind("SCSI ", 0), 0u);
      EXPECT_EQ(h.GetTarget(), i) << "the position in the inventory";
    } else {
      listedPorts.insert(h.GetPort());
    }
  }
  EXPECT_GE(portOnly, 1);
  // A port that already carries a listed drive is asked once, by the drive's
  // own probe, and not again by the adapter pass.
  std::map<std::string, int> identifies;
  for (const auto& entry : machine.RequestLog()) {
    if (entry.code == 0x0004D008) ++identifies[entry.device];
  }
  for (int port : listedPorts) {
    EXPECT_EQ(identifies["SCSI" + std::to_string(port) + ":"], 1) << port;
  }
}

}  // namespace
}  // namespace vk::station
