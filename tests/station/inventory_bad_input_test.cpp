// The inventory on a system that reports too much or the wrong thing: every
// table stays in bounds and the scan goes on.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/machine.h"
#include "sim/scenario.h"
#include "station_builder.h"
#include "station/device_inventory.h"

namespace vk::station {
namespace {

// A USB-bridged disk reached through the tunnel; extra is inserted right after the serial, so it
// must begin with a comma.
std::string Bridge(int number, const std::string& extra = "") {
  return R"({ "number": )" + std::to_string(number) + R"(, "bus": "usb", "capacity_blocks": 1000,
      "serial": "KVNBRG00000)" + std::to_string(number) + R"(")" + extra + R"(,
      "bridge": {"kind": "tunnel", "port_id": )" + std::to_string(number) + R"(, "location_text": "BOARD TEXT"},
      "nvme": {"serial": "VK)" + std::to_string(number) + R"(", "model": "VK4810", "firmware": "V1", "vendor_id": "0x1D79"} })";
}

// A USB device tied to a disk number; extra goes in before the closing brace and must begin with a
// comma.
std::string Device(int disk, const std::string& extra = "") {
  return R"({ "vendor_id": "0x1D79", "product_id": "0x5810", "product": "Bridge", "disk": )" + std::to_string(disk) +
         extra + " }";
}

TEST(InventoryBadInput, TooManyHubsAndDevices) {
  // 1089 hubs and 1056 devices on a generated controller, the station's drives on another.
  const std::string json = R"({ "name": "big", "disks": [ )" + Bridge(1) + R"( ],
      "usb": { "controllers": [ { "index": 0, "ports": 4, "connections": [ { "port": 2, "device": )" + Device(1) +
                           R"( } ] } ], "generate": { "ports": [33, 32, 1] } } })";
  sim::Machine machine(testing::ParseStation(json), {0.001, "."});
  DeviceInventory inventory(machine.Port());
  // Probes USB bridges only; the one disk, on port 2 of controller 0, must still be found after
  // the generated hubs overflow the tables.
  inventory.Scan(device::kProbeUsbBridge, 5);
  // More hubs are seen than the hub table holds, the USB records stop at exactly kUsbRecords, and
  // the last kept slot is filled in.
  EXPECT_GT(inventory.HubsSeen(), DeviceInventory::kHubs);
  EXPECT_EQ(inventory.UsbRecordCount(), DeviceInventory::kUsbRecords);
  ASSERT_EQ(inventory.Count(), 1) << "the scan goes on to the drives";
  EXPECT_EQ(inventory.UsbRecord(DeviceInventory::kUsbRecords - 1).portNumber > 0, true);
}

TEST(InventoryBadInput, GarbledTextsFromTheSystem) {
  // An instance ID over a thousand characters long, far past any fixed field.
  const std::string longId = "USBSTOR\\\\DISK&VEN_X\\\\" + std::string(1024, 'S') + "&0";
  // Disk 1 gets the long ID and a string_length of 255, disk 2 a hardware ID without VID_, disk 3
  // a location without Port_#, and NVMe disk 4 reports its number as 0x100.
  const std::string json = R"({ "name": "garbled", "disks": [ )" + Bridge(1, R"(, "instance_id": ")" + longId + R"(")") +
                           "," + Bridge(2) + "," + Bridge(3) + R"(, { "number": 4, "bus": "nvme", "scsi": {"port": 4},
      "capacity_blocks": 1000, "reported_number": "0x100",
      "nvme": {"serial": "VK4", "model": "VK4810", "firmware": "V1", "vendor_id": "0x1D79"} } ],
      "usb": { "controllers": [ { "index": 0, "ports": 255, "connections": [
        { "port": 1, "device": )" + Device(1, R"(, "string_length": 255)") + R"( },
        { "port": 2, "device": )" + Device(2, R"(, "hardware_ids": ["USB\\XYZ"])") + R"( },
        { "port": 3, "device": )" + Device(3, R"(, "location": "somewhere")") + R"( } ] } ] } })";
  sim::Machine machine(testing::ParseStation(json), {0.001, "."});
  DeviceInventory inventory(machine.Port());
  // Probing PCIe as well lists NVMe disk 4 next to the three bridged disks.
  inventory.Scan(device::kProbeUsbBridge | device::kProbePcie, 5);
  ASSERT_EQ(inventory.Count(), 4) << "every drive is still listed";
  for (int i = 0; i < inventory.Count(); ++i) {
    const device::DeviceHandle& h = inventory.Handle(i);
    const auto location = device::UnpackLocation(h.GetLocationRecord());
    // Each USB serial keeps a terminating zero inside its array even when the source string was
    // too long.
    EXPECT_LT(::strnlen(location.usbSerial.data(), location.usbSerial.size()), location.usbSerial.size());
    if (h.GetDeviceNumber() == 2) {
      EXPECT_EQ(location.vendorId[0], '\0') << "no VID_ in the hardware ID";
    }
    if (h.GetDeviceNumber() == 3) {
      EXPECT_EQ(location.hubNumber, 0) << "no Port_# in the location";
    }
  }
  // The same bound holds for every USB record the scan kept.
  for (int r = 0; r < inventory.UsbRecordCount(); ++r) {
    const auto& serial = inventory.UsbRecord(r).serial;
    EXPECT_LT(::strnlen(serial.data(), serial.size()), serial.size());
  }
}

}  // namespace
}  // namespace vk::station
