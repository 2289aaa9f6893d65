// The scenario keys that make the machine hand the station bad input, each
// producing what it says: overlong instance IDs, parent IDs and locations the
// station cannot parse, a 255-port hub, string descriptors claiming more than
// they hold, device numbers out of range, and trees past a thousand devices.
#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "platform/control_codes.h"
#include "platform/errors.h"
#include "platform/storage_records.h"
#include "platform/usb_records.h"
#include "usb_client.h"

namespace vk::sim {
namespace {

using platform::DeviceProperty;
namespace ci = platform::usb::connection_information;
namespace dr = platform::usb::descriptor_request;

// The 32-character prefix plus 992 X's makes exactly 1024 characters, the length the first test
// checks.
const std::string kLongId = "USBSTOR\\DISK&VEN_NVME&PROD_LONG\\" + std::string(1024 - 32, 'X');

// Only backslashes are doubled, which is enough for kLongId and the paths here because they hold
// no quotes or control characters.
std::string JsonText(const std::string& text) {
  std::string json;
  for (char c : text) json += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return json;
}

// Disk 1 (a tunnel bridge) on port 255 of a 255-port hub, its USB device
// giving odd IDs, location and string lengths; disk 2 a stick on the root hub.
std::string BadStation() {
  // Disk 1 reports device number 300 and disk 2 the string "0xFFFFFFFF". The device behind disk 1
  // sits on port 255 of a 255-port hub and gives a string_length of 255, a lone hardware ID and
  // free-text location.
  return test::StationJson(
      R"({"number": 1, "bus": "usb", "capacity_blocks": 1000, "serial": "KVNBRG000001",
          "instance_id": ")" + JsonText(kLongId) + R"(",
          "reported_number": 300,
          "bridge": {"kind": "tunnel"},
          "nvme": {"serial": "VK1", "model": "VK4810 512GB", "firmware": "V1023A0", "vendor_id": "0x1D79"}},
         {"number": 2, "bus": "usb", "capacity_blocks": 1000, "serial": "STICK2", "reported_number": "0xFFFFFFFF"})",
      R"("usb": {"controllers": [{"index": 0, "ports": 2, "connections": [
           {"port": 1, "hub": {"vendor_id": "0x05E3", "product_id": "0x0610", "ports": 255, "connections": [
             {"port": 255, "device": {"vendor_id": "0x1D79", "product_id": "0x5810", "serial": "S1", "disk": 1,
                                      "hardware_ids": ["USB\\DEVICE_WITHOUT_IDS"], "location": "on the bench",
                                      "string_length": 255}}]}},
           {"port": 2, "device": {"vendor_id": "0x1D79", "product_id": "0x1001", "disk": 2}}]}]})");
}

class BadInput : public testing::Test {
 protected:
  // machine_ is declared before port_, so it is built first and port_ can refer into it.
  BadInput() : machine_(test::FastMachine(test::MustParse(BadStation()))), port_(machine_->Port()) {}

  // The disk node whose instance ID begins with `prefix`.
  platform::DevNode DiskNode(const std::string& prefix) {
    const auto members = port_.setup.PresentInterfaces(platform::kDiskInterfaceClass).value();
    for (const auto& m : members) {
      // A node without an instance ID reads as empty and never matches a nonempty prefix.
      if (port_.setup.InstanceId(m.node).value_or("").rfind(prefix, 0) == 0) return m.node;
    }
    // Returns 0 after recording the failure so the calling test can carry on to its own checks.
    ADD_FAILURE() << "no disk " << prefix;
    return 0;
  }
  std::uint32_t ReportedNumber(const std::string& path) {
    const platform::OsHandle h = test::OpenOk(port_.devices, path);
    test::Bytes out(platform::device_number::kSize);
    EXPECT_TRUE(port_.devices
                    .Control(h, platform::ioctl::kStorageGetDeviceNumber, nullptr, 0, out.data(),
                             static_cast<std::uint32_t>(out.size()))
                    .ok);
    port_.devices.Close(h);
    // The number is read raw at its offset, so values past any disk range, such as 300 or
    // 0xFFFFFFFF, come back unchanged.
    return bytes::LoadLe32(&out[platform::device_number::kDeviceNumber]);
  }

  std::unique_ptr<Machine> machine_;
  platform::Platform& port_;
};

TEST_F(BadInput, InstanceIdOf1024CharactersStillReachesItsDisk) {
  const platform::DevNode disk = DiskNode("USBSTOR\\DISK&VEN_NVME&PROD_LONG");
  const auto id = port_.setup.InstanceId(disk);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->size(), 1024u);
  EXPECT_EQ(*id, kLongId);
  const auto members = port_.setup.PresentInterfaces(platform::kDiskInterfaceClass).value();
  int opened = 0;
  for (const auto& m : members) {
    if (m.node != disk) continue;
    // Opening the node's own interface path must reach the same disk. opened == 1 requires exactly
    // one interface for that node.
    EXPECT_EQ(ReportedNumber(m.interfacePath), 300u) << "its interface path opens the disk";
    ++opened;
  }
  EXPECT_EQ(opened, 1);
}

TEST_F(BadInput, DeviceNumbersOutsideTheDiskRange) {
  EXPECT_EQ(ReportedNumber("\\\\.\\PHYSICALDRIVE1"), 300u);
  EXPECT_EQ(ReportedNumber("\\\\.\\PHYSICALDRIVE2"), 0xFFFFFFFFu);
}

TEST_F(BadInput, ParentWithoutVidAndWithoutPortNumber) {
  const auto bridge = port_.setup.Parent(DiskNode("USBSTOR\\DISK&VEN_NVME&PROD_LONG"));
  ASSERT_TRUE(bridge);
  EXPECT_EQ(port_.setup.HardwareIdList(*bridge), std::vector<std::string>{"USB\\DEVICE_WITHOUT_IDS"});
  EXPECT_EQ(port_.setup.Property(*bridge, DeviceProperty::LocationInformation), "on the bench");
  // The knobs touch only that device: the stick's parent is as usual.
  const auto stick = port_.setup.Parent(DiskNode("USBSTOR\\DISK&VEN_&PROD_DISK"));
  ASSERT_TRUE(stick);
  // The stick on port 2 of the root hub gets the usual port and hub location.
  EXPECT_EQ(port_.setup.Property(*stick, DeviceProperty::LocationInformation), "Port_#0002.Hub_#0001");
}

TEST_F(BadInput, HubOf255Ports) {
  auto& io = port_.devices;
  const platform::OsHandle hub = test::OpenUsb(io, "USB#VID_05E3&PID_0610#HUB0002");
  ASSERT_NE(hub, platform::kInvalidHandle);
  EXPECT_EQ(test::NodeInformation(io, hub).record[platform::usb::node_information::kNumberOfPorts], 255);
  // Port 255 holds the device, port 254 is empty, and 256 is rejected, so the valid ports run from
  // 1 to 255.
  EXPECT_EQ(bytes::LoadLe32(&test::Connection(io, hub, 255).record[ci::kConnectionStatus]), ci::kDeviceConnected);
  EXPECT_EQ(bytes::LoadLe32(&test::Connection(io, hub, 254).record[ci::kConnectionStatus]), 0u);
  EXPECT_EQ(test::Connection(io, hub, 256).result.error, platform::err::kInvalidParameter);
  io.Close(hub);
}

TEST_F(BadInput, StringDescriptorClaimingMoreThanItHolds) {
  auto& io = port_.devices;
  const platform::OsHandle hub = test::OpenUsb(io, "USB#VID_05E3&PID_0610#HUB0002");
  const test::UsbReply serial = test::Descriptor(io, hub, 255, 3, 3, 0x0409, 255);
  ASSERT_TRUE(serial.result.ok);
  EXPECT_EQ(serial.record[dr::kData], 255) << "bLength";
  // Bytes returned are the data offset plus a 2-byte header plus two UTF-16 characters of 2 bytes
  // each (kData + 6), though bLength claims 255.
  EXPECT_EQ(serial.result.bytesReturned, dr::kData + 2 + 2 * 2) << "but only \"S1\" came";
  EXPECT_EQ(test::StringIn(serial), "S1") << "read within what came back";
  const test::UsbReply languages = test::Descriptor(io, hub, 255, 3, 0, 0, 4);
  // The language list keeps its true length of 4. Only the string read earlier carries the
  // inflated bLength.
  EXPECT_EQ(languages.record[dr::kData], 4) << "the language list is left alone";
  io.Close(hub);
}

TEST(GeneratedTree, MoreThanAThousandDevicesAndHubs) {
  const std::string disk = R"({"number": 1, "bus": "usb", "capacity_blocks": 1000})";
  // 33 hubs on the root hub with 32 ports each: 1056 devices.
  auto devices = test::FastMachine(test::MustParse(test::StationJson(disk, R"("usb": {"generate": {"ports": [33, 32]}})")));
  // The walk counts hubs as devices too, so it lists 33 + 1056 = 1089 entries.
  const test::Walk wide = test::WalkUsb(devices->Port().devices);
  EXPECT_EQ(wide.controllers, 1) << "only the generated controller: a usb object replaces the default tree";
  EXPECT_EQ(wide.hubs, 33);
  EXPECT_EQ(wide.devices.size(), 33u + 1056);
  // Generated serials are numbered from G000001, so the 1056th device is last. With no controller
  // given, the generated tree sits on controller 9.
  EXPECT_EQ(wide.devices.back().serial, "G001056");
  EXPECT_EQ(wide.devices.back().controller, 9);
  // Setup lists one USB device more than the walk does.
  EXPECT_EQ(devices->Port().setup.PresentDevices("USB")->size(), 1u + 33 + 1056);
  const auto members = devices->Port().setup.PresentInterfaces(platform::kDiskInterfaceClass).value();
  ASSERT_EQ(members.size(), 1u);
  // The scenario disk is not attached anywhere in the generated tree, so it has neither a parent
  // nor an address.
  EXPECT_FALSE(devices->Port().setup.Parent(members.front().node)) << "a USB disk the tree does not place";
  EXPECT_FALSE(devices->Port().setup.Address(members.front().node));

  // One more level of single-port hubs: 1089 hubs.
  auto hubs = test::FastMachine(test::MustParse(test::StationJson(
      disk, R"("usb": {"controllers": [{"index": 0, "ports": 1}],
                       "generate": {"controller": 3, "ports": [33, 32, 1], "hub_vendor_id": "0x05E3",
                                    "hub_product_id": "0x0610"}})")));
  // With a third level of one port each, every one of the 1056 second-level nodes is a hub, giving
  // 33 + 1056 hubs. The explicit controller 0 plus generated controller 3 makes 2 controllers.
  const test::Walk deep = test::WalkUsb(hubs->Port().devices);
  EXPECT_EQ(deep.controllers, 2);
  EXPECT_EQ(deep.hubs, 33 + 1056);
  EXPECT_EQ(deep.devices.back().hubVendorId, 0x05E3);
}

}  // namespace
}  // namespace vk::sim
