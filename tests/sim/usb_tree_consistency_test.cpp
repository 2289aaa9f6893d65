// What the setup lists say of a USB disk and what the USB walk finds must
// agree, so the station can match them: for every built-in station, each
// USB disk's instance serial, its parent's IDs and port, and its bus address
// lead to exactly one device the walk met.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "platform/device_setup.h"
#include "platform/storage_records.h"
#include "usb_client.h"

namespace vk::sim {
namespace {

using platform::DeviceProperty;

// The serial a USBSTOR instance ID carries: between the last '\' and the last
// '&' after it; none when no '&' follows the '\'.
std::optional<std::string> InstanceSerial(const std::string& id) {
  // For A\B\SER01&0 the last '\' is before SER01 and the last '&' after it, so the serial is
  // SER01.
  const auto slash = id.rfind('\\');
  const auto amp = id.rfind('&');
  // rfind takes the last '&' anywhere, so an '&' that comes only before the last '\' also gives
  // none.
  if (slash == std::string::npos || amp == std::string::npos || amp < slash) return std::nullopt;
  return id.substr(slash + 1, amp - slash - 1);
}

std::uint16_t HexAfter(const std::string& text, const std::string& key) {
  const auto at = text.find(key);
  if (at == std::string::npos) return 0xFFFF;
  // At most four characters after the key are parsed as hex, and strtoul stops at the first
  // non-hex one: VID_1D79&PID_5810 gives 0x1D79. An absent key gives 0xFFFF.
  return static_cast<std::uint16_t>(std::strtoul(text.substr(at + key.size(), 4).c_str(), nullptr, 16));
}

int DecimalAfter(const std::string& text, const std::string& key) {
  const auto at = text.find(key);
  // atoi reads the digits after the key and stops at the next non-digit, so Port_#0003 gives 3; an
  // absent key gives -1.
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

class EveryBuiltin : public testing::TestWithParam<std::string> {};

TEST_P(EveryBuiltin, EachUsbDiskIsFoundThroughItsParentAndTheWalk) {
  const Scenario scenario = test::MustLoad(GetParam());
  auto machine = test::FastMachine(scenario);
  platform::Platform& port = machine->Port();
  const test::Walk walk = test::WalkUsb(port.devices);
  // walk.devices holds only what sits on hub ports, so adding one root hub per controller should
  // give the number of present USB nodes in the setup lists.
  EXPECT_EQ(walk.devices.size() + static_cast<std::size_t>(walk.controllers), port.setup.PresentDevices("USB")->size())
      << "the walk meets every USB device and hub the setup lists have, and each root hub";

  // Keyed by walk index, so if a second disk matches the same device, emplace fails.
  std::map<std::size_t, int> matchedBy;  // walk device -> disk node
  int usbDisks = 0;
  const auto members = port.setup.PresentInterfaces(platform::kDiskInterfaceClass).value();
  for (const auto& member : members) {
    const std::string id = port.setup.InstanceId(member.node).value_or("");
    // rfind at position 0 is a prefix test; only USBSTOR instances count as USB disks.
    if (id.rfind("USBSTOR\\", 0) != 0) continue;
    SCOPED_TRACE(id);
    ++usbDisks;
    const auto parent = port.setup.Parent(member.node);
    ASSERT_TRUE(parent);
    const auto ids = port.setup.HardwareIdList(*parent);
    ASSERT_TRUE(ids && !ids->empty());
    const std::string location = port.setup.Property(*parent, DeviceProperty::LocationInformation).value_or("");
    ASSERT_EQ(location.rfind("Port_#", 0), 0u) << location;
    const int portNumber = DecimalAfter(location, "Port_#");
    // The low byte of the disk's bus address must equal the port number in its parent's location.
    EXPECT_EQ(static_cast<int>(port.setup.Address(member.node).value_or(0) & 0xFF), portNumber);
    const std::uint16_t vid = HexAfter(ids->front(), "VID_");
    const std::uint16_t pid = HexAfter(ids->front(), "PID_");
    const auto serial = InstanceSerial(id);

    int found = 0;
    for (std::size_t i = 0; i < walk.devices.size(); ++i) {
      const test::WalkedDevice& d = walk.devices[i];
      // A disk matches on vendor, product, port and serial together, and hubs never match.
      if (d.hub || d.vendorId != vid || d.productId != pid || d.port != portNumber) continue;
      // Without a serial in its instance ID the disk matches a device that has none either.
      if (d.serial != serial.value_or("")) continue;
      ++found;
      EXPECT_TRUE(matchedBy.emplace(i, static_cast<int>(member.node)).second) << "two disks match one device";
    }
    EXPECT_EQ(found, 1);
  }
  int scenarioUsbDisks = 0;
  // Each bool adds 0 or 1.
  for (const DiskConfig& d : scenario.disks) scenarioUsbDisks += d.bus == platform::bus::kUsb;
  EXPECT_EQ(usbDisks, scenarioUsbDisks) << "every USB disk is listed";
}

INSTANTIATE_TEST_SUITE_P(Stations, EveryBuiltin, testing::ValuesIn(BuiltinScenarioNames()),
                         [](const testing::TestParamInfo<std::string>& param_info) {
                           std::string name;
                           // Letters and digits are kept, and any other character, such as '-',
                           // becomes '_', so that gtest accepts the name.
                           for (char c : param_info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST(UsbStations, UsbBridgeIsTheDefaultWithSixteenBridgesOnKnownHubs) {
  EXPECT_STREQ(kDefaultScenario, "usb-bridge");
  auto machine = test::FastMachine(test::MustLoad("usb-bridge"));
  const test::Walk walk = test::WalkUsb(machine->Port().devices);
  std::map<std::uint16_t, int> perHub;
  for (const test::WalkedDevice& d : walk.devices) {
    if (d.hub) continue;
    // Every bridge in usb-bridge sits on an 8-port hub with vendor 0x05E3 and a product ID from
    // 0x0610 to 0x061F.
    EXPECT_EQ(d.hubVendorId, 0x05E3);
    EXPECT_EQ(d.hubProductId & 0xFFF0, 0x0610) << "a known hub type";
    EXPECT_EQ(d.hubPortCount, 8);
    ++perHub[d.hubProductId];
  }
  // Two hubs with 8 bridges each make sixteen.
  EXPECT_EQ(perHub, (std::map<std::uint16_t, int>{{0x0610, 8}, {0x0612, 8}}));
  EXPECT_EQ(walk.hubs, 2);
}

TEST(UsbStations, UsbGapsHasEmptyPortsAStickAndABridgeWithoutSerial) {
  const Scenario s = test::MustLoad("usb-gaps");
  auto machine = test::FastMachine(s);
  platform::Platform& port = machine->Port();
  const test::Walk walk = test::WalkUsb(port.devices);
  EXPECT_EQ(walk.controllers, 2) << "HCD0 and HCD2";
  EXPECT_EQ(walk.hubs, 3);

  // Between two bridges on one hub there is an empty port.
  std::map<int, std::vector<int>> bridgePorts;
  for (const test::WalkedDevice& d : walk.devices) {
    // Bridges are grouped by the hub they hang on. The walk visits each hub's ports in ascending
    // order, so each list is sorted.
    if (d.vendorId == 0x1D79 && d.productId == 0x5810) bridgePorts[d.hubNumber].push_back(d.port);
  }
  bool gap = false;
  for (const auto& [hub, ports] : bridgePorts) {
    // A gap is two neighbouring bridge ports on one hub that are more than one apart.
    for (std::size_t i = 1; i < ports.size(); ++i) gap = gap || ports[i] > ports[i - 1] + 1;
  }
  EXPECT_TRUE(gap);
  EXPECT_GT(walk.emptyPorts, 0);

  int bridges = 0, sticks = 0, withoutSerial = 0;
  for (const DiskConfig& d : s.disks) {
    if (d.bus != platform::bus::kUsb) continue;
    bridges += d.bridge.has_value();
    // A stick is a USB disk with no bridge and at least one drive letter.
    sticks += !d.bridge && !d.letters.empty();
  }
  EXPECT_GE(bridges, 3);
  EXPECT_EQ(sticks, 1);
  const auto members = port.setup.PresentInterfaces(platform::kDiskInterfaceClass).value();
  for (const auto& member : members) {
    const std::string id = port.setup.InstanceId(member.node).value_or("");
    // The disk with no '&' after the last '\' of its instance ID is the one without a serial.
    if (id.rfind("USBSTOR\\", 0) == 0 && !InstanceSerial(id)) ++withoutSerial;
  }
  EXPECT_EQ(withoutSerial, 1);
}

}  // namespace
}  // namespace vk::sim
