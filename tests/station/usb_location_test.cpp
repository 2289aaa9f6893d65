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
  // Three hubs, two of a known type; a record for each hub and each of the six
  // devices (four bridges, the stick, the keyboard).
  EXPECT_EQ(inventory.HubsSeen(), 3);
  EXPECT_EQ(inventory.KnownHubsSeen(), 2);
  EXPECT_EQ(inventory.UsbRecordCount(), 9);
  ASSERT_EQ(inventory.Count(), 4);

  struct Expect {
    int disk;
    const char* serial;
    int port, hubPortCount, ordinal;
    std::uint8_t knownHub;
    const char* hubVendor;
    const char* hubProduct;
  } expected[] = {
      {1, "KVNBRG000201", 1, 4, 1, 1, "2109", "2817"},
      {2, "KVNBRG000203", 3, 4, 1, 1, "2109", "2817"},
      {3, "GAPS SLOT 06", 2, 4, 2, 1, "174C", "2074"},  // no serial in the instance ID: the board's location text
      {5, "KVNBRG000212", 4, 4, 0, 0, "1D79", "0E02"},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.disk);
    const device::DeviceHandle* handle = Listed(inventory, e.disk);
    ASSERT_NE(handle, nullptr);
    const device::PortLocation location = device::UnpackLocation(handle->GetLocationRecord());
    EXPECT_EQ(Text(location.usbSerial), e.serial);
    EXPECT_EQ(location.portNumber, e.port);
    EXPECT_EQ(location.hubPortCount, e.hubPortCount);
    EXPECT_EQ(location.knownHubOrdinal, e.ordinal);
    EXPECT_EQ(location.knownHub, e.knownHub);
    EXPECT_EQ(Text(location.hubVendorId), e.hubVendor);
    EXPECT_EQ(Text(location.hubProductId), e.hubProduct);
    EXPECT_EQ(Text(location.vendorId), "1D79");
    EXPECT_EQ(Text(location.productId), "5810");
  }
  EXPECT_EQ(Listed(inventory, 4), nullptr) << "the USB stick is no target";
  EXPECT_EQ(machine.OpenHandleCount(), 0);
}

// A bridge on port `port` of a hub, holding disk `disk`.
std::string Bridge(int port, int disk) {
  return "{\"port\": " + std::to_string(port) + R"(, "device": {"vendor_id": "0x1D79", "product_id": "0x5810",
      "manufacturer": "KVN", "product": "USB3.0 Bridge", "disk": )" + std::to_string(disk) + "}}";
}

std::string Hub(int port, const char* vendor, const char* product, const std::string& connections) {
  return "{\"port\": " + std::to_string(port) + R"(, "hub": {"vendor_id": ")" + vendor + R"(", "product_id": ")" +
         product + R"(", "ports": 4, "connections": [)" + connections + "]}}";
}

TEST(UsbLocation, KnownHubsAreNumberedInTheOrderFound) {
  // The walk meets a hub of unknown type first, then the known hub holding
  // the higher disk numbers, then the one holding the lower ones.
  std::string json = R"({ "name": "t", "disks": [ )" + std::string(testing::kSystemDisk);
  for (int d = 1; d <= 5; ++d) json += "," + testing::UsbDisk(d, "tunnel");
  json += R"(], "usb": {"controllers": [{"index": 0, "ports": 4, "connections": [)" +
          Hub(1, "0x1D79", "0x0E02", Bridge(1, 5)) + "," +
          Hub(2, "0x05E3", "0x0612", Bridge(2, 3) + "," + Bridge(4, 4)) + "," +
          Hub(4, "0x2109", "0x0817", Bridge(1, 1) + "," + Bridge(3, 2)) + "]}]} }";
  sim::Machine machine(testing::ParseStation(json), {0.001, "."});
  DeviceInventory inventory(machine.Port());
  inventory.Scan(device::kProbeUsbBridge, 5);
  ASSERT_EQ(inventory.Count(), 5);
  EXPECT_EQ(inventory.HubsSeen(), 3);
  EXPECT_EQ(inventory.KnownHubsSeen(), 2);
  // The hub identity table in walk order, entry 0 standing for the root hub.
  const char* hubs[][2] = {{"", ""}, {"1D79", "0E02"}, {"05E3", "0612"}, {"2109", "0817"}};
  for (int h = 0; h < 4; ++h) {
    EXPECT_EQ(Text(inventory.Hub(h).vendorId), hubs[h][0]) << h;
    EXPECT_EQ(Text(inventory.Hub(h).productId), hubs[h][1]) << h;
  }
  const struct {
    int disk, port, ordinal;
    std::uint8_t knownHub;
  } expected[] = {{5, 1, 0, 0}, {3, 2, 1, 1}, {4, 4, 1, 1}, {1, 1, 2, 1}, {2, 3, 2, 1}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.disk);
    const device::DeviceHandle* handle = Listed(inventory, e.disk);
    ASSERT_NE(handle, nullptr);
    const auto location = device::UnpackLocation(handle->GetLocationRecord());
    EXPECT_EQ(location.knownHubOrdinal, e.ordinal);
    EXPECT_EQ(location.knownHub, e.knownHub);
    EXPECT_EQ(location.portNumber, e.port);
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
