// The device-setup lists over the machine's device tree: the disk interface
// list and its order, each node's identity and properties, parents up to the
// host controller, the enumerators' lists, and what leaves them.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/bytes.h"
#include "platform/control_codes.h"
#include "platform/errors.h"
#include "platform/storage_records.h"
#include "platform/usb_records.h"
#include "usb_client.h"

namespace vk::sim {
namespace {

using platform::DeviceProperty;
using platform::DevNode;

// Wraps a machine and its device-setup view; machine is declared before setup, so the reference
// binds to a machine that already exists.
class Tree {
 public:
  explicit Tree(const std::string& station) : Tree(test::MustLoad(station)) {}
  explicit Tree(Scenario s) : machine(test::FastMachine(std::move(s))), setup(machine->Port().setup) {}

  std::vector<platform::DeviceListMember> Disks() { return setup.PresentInterfaces(platform::kDiskInterfaceClass).value(); }
  // What the device number request on the member's interface path answers.
  std::uint32_t NumberOf(const platform::DeviceListMember& m) {
    auto& io = machine->Port().devices;
    const auto opened = io.Open(m.interfacePath, platform::kGenericRead, platform::kShareRead | platform::kShareWrite,
                                platform::kOpenExisting);
    EXPECT_NE(opened.handle, platform::kInvalidHandle) << m.interfacePath;
    test::Bytes out(platform::device_number::kSize);
    const auto reply = io.Control(opened.handle, platform::ioctl::kStorageGetDeviceNumber, nullptr, 0, out.data(),
                                  static_cast<std::uint32_t>(out.size()));
    io.Close(opened.handle);
    EXPECT_TRUE(reply.ok);
    return bytes::LoadLe32(&out[platform::device_number::kDeviceNumber]);
  }
  // A linear search that opens every listed member until one reports the wanted number; on a miss
  // it records a failure and returns node 0.
  DevNode DiskNode(std::uint32_t number) {
    for (const auto& m : Disks()) {
      if (NumberOf(m) == number) return m.node;
    }
    ADD_FAILURE() << "no disk " << number << " in the interface list";
    return 0;
  }
  // Keeps the interface list's order, which InterfaceListGoesByDiskNumberUnlessTheScenarioOrdersIt
  // compares.
  std::vector<std::uint32_t> ListedNumbers() {
    std::vector<std::uint32_t> numbers;
    for (const auto& m : Disks()) numbers.push_back(NumberOf(m));
    return numbers;
  }
  std::string Prop(DevNode node, DeviceProperty p) { return setup.Property(node, p).value_or("<none>"); }
  // Node 0 stands for no parent, the value DiskNode also returns on a miss.
  DevNode ParentOf(DevNode node) { return setup.Parent(node).value_or(0); }
  std::size_t Count(const char* enumerator) { return setup.PresentDevices(enumerator).value().size(); }

  std::unique_ptr<Machine> machine;
  platform::DeviceSetup& setup;
};

TEST(DeviceTree, UsbDiskHangsUnderItsBridgeItsHubAndTheHostController) {
  Tree t("usb-bridge");
  const DevNode disk = t.DiskNode(9);  // the first drive on the second hub
  EXPECT_EQ(t.setup.InstanceId(disk), "USBSTOR\\DISK&VEN_NVME&PROD_USB3.0_BRIDGE&REV_1.00\\KVNBRG000009&0");
  EXPECT_EQ(t.Prop(disk, DeviceProperty::FriendlyName), "NVMe USB3.0 Bridge USB Device");
  EXPECT_EQ(t.Prop(disk, DeviceProperty::DeviceDescription), "Disk drive");
  EXPECT_EQ(t.Prop(disk, DeviceProperty::Service), "disk");
  // The low byte of the disk's address is the port its bridge hangs on.
  EXPECT_EQ(t.setup.Address(disk).value_or(0) & 0xFF, 1u) << "the port it hangs on";

  const DevNode bridge = t.ParentOf(disk);
  ASSERT_NE(bridge, 0u);
  // The list holds the id with revision first, then without; the HardwareIds property below
  // returns only the first entry.
  EXPECT_EQ(t.setup.HardwareIdList(bridge),
            (std::vector<std::string>{"USB\\VID_1D79&PID_5810&REV_0100", "USB\\VID_1D79&PID_5810"}));
  EXPECT_EQ(t.Prop(bridge, DeviceProperty::HardwareIds), "USB\\VID_1D79&PID_5810&REV_0100");
  EXPECT_EQ(t.Prop(bridge, DeviceProperty::LocationInformation), "Port_#0001.Hub_#0003");
  EXPECT_EQ(t.Prop(bridge, DeviceProperty::DeviceDescription), "USB Mass Storage Device");
  EXPECT_EQ(t.setup.InstanceId(bridge), "USB\\VID_1D79&PID_5810\\KVNBRG000009");

  const DevNode hub = t.ParentOf(bridge);
  EXPECT_EQ(t.Prop(hub, DeviceProperty::HardwareIds), "USB\\VID_05E3&PID_0612&REV_0100");
  EXPECT_EQ(t.Prop(hub, DeviceProperty::LocationInformation), "Port_#0002.Hub_#0001");
  // The chain runs disk, bridge, hub, root hub, host controller; the host has no parent and
  // appears in the PCI enumerator's list.
  const DevNode root = t.ParentOf(hub);
  EXPECT_EQ(t.Prop(root, DeviceProperty::DeviceDescription), "USB Root Hub");
  EXPECT_FALSE(t.setup.Property(root, DeviceProperty::LocationInformation)) << "a root hub hangs on no port";
  const DevNode host = t.ParentOf(root);
  EXPECT_EQ(t.Prop(host, DeviceProperty::HardwareIds).rfind("PCI\\VEN_", 0), 0u);
  EXPECT_FALSE(t.setup.Parent(host));
  const auto pci = t.setup.PresentDevices("PCI").value();
  EXPECT_TRUE(std::any_of(pci.begin(), pci.end(), [&](const auto& m) { return m.node == host; }));
  // Members of a device list carry no interface path, unlike the disk interface list's members.
  EXPECT_TRUE(t.setup.PresentDevices("PCI")->at(0).interfacePath.empty()) << "a device list has no interface paths";
}

TEST(DeviceTree, NvmeDiskHangsUnderItsController) {
  Tree t("pcie-nvme");
  const DevNode disk = t.DiskNode(1);
  EXPECT_EQ(t.Prop(disk, DeviceProperty::FriendlyName), "NVMe VK4810 512GB");
  EXPECT_EQ(t.Prop(disk, DeviceProperty::LocationInformation), "Bus Number 0, Target Id 0, LUN 0");
  const DevNode controller = t.ParentOf(disk);
  ASSERT_NE(controller, 0u);
  const auto ids = t.setup.HardwareIdList(controller).value();
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front(), "PCI\\VEN_1D79&DEV_4810&SUBSYS_48101D79&REV_01");
  EXPECT_EQ(ids.back(), "PCI\\VEN_1D79&DEV_4810");
  EXPECT_NE(t.Prop(controller, DeviceProperty::DeviceDescription).find("NVM Express"), std::string::npos);
  EXPECT_EQ(t.Prop(controller, DeviceProperty::LocationInformation), "PCI bus 1, device 0, function 0");

  // Every NVMe drive has a controller on the PCI bus, the port-only one too.
  int nvme = 0;
  // Lowercase "pci" is used on purpose: enumerator names match in any case, as Count("usb") also
  // shows.
  const auto pci = t.setup.PresentDevices("pci").value();
  for (const auto& m : pci) {
    nvme += t.Prop(m.node, DeviceProperty::DeviceDescription).find("NVM Express") != std::string::npos;
  }
  // Five NVMe controllers on this station's PCI bus, counting the one whose drive is reachable
  // only through its port.
  EXPECT_EQ(nvme, 5);
  EXPECT_FALSE(t.setup.Parent(t.DiskNode(0))) << "the SATA disk's controller is not in the tree";

  // A second station, checked for the controller description the inbox driver gives.
  Tree mixed("mixed");
  EXPECT_EQ(mixed.Prop(mixed.ParentOf(mixed.DiskNode(1)), DeviceProperty::DeviceDescription),
            "Standard NVM Express Controller")
      << "the inbox driver's controller";
}

TEST(DeviceTree, EnumeratorsListTheirDevices) {
  Tree t("usb-bridge");
  // 19 = 1 root hub + 2 hubs + 16 bridges.
  EXPECT_EQ(t.Count("USB"), 1u + 2 + 16) << "the root hub, two hubs and sixteen bridges";
  EXPECT_EQ(t.Count("usb"), t.Count("USB"));
  EXPECT_EQ(t.Count("USBSTOR"), 16u);
  EXPECT_EQ(t.Count("SCSI"), 1u);
  EXPECT_EQ(t.Count("PCI"), 1u) << "the USB host controller";
  EXPECT_EQ(t.Count("HID"), 0u);
  // An empty enumerator name lists nothing.
  EXPECT_EQ(t.Count(""), 0u);
  EXPECT_TRUE(t.setup.PresentInterfaces("{00000000-0000-0000-0000-000000000000}")->empty());
}

TEST(DeviceTree, InterfaceListGoesByDiskNumberUnlessTheScenarioOrdersIt) {
  const std::string disks = test::NvmeDiskJson(3, 3) + "," + test::NvmeDiskJson(1, 1) + "," +
                            test::NvmeDiskJson(2, 2);
  Tree plain(test::MustParse(test::StationJson(disks)));
  // The disks are declared as 3, 1, 2; without an order the list is sorted by disk number.
  EXPECT_EQ(plain.ListedNumbers(), (std::vector<std::uint32_t>{1, 2, 3}));
  Tree ordered(test::MustParse(test::StationJson(disks, R"("interface_order": [3, 1])")));
  // Numbers named in interface_order come first in that order, and the rest follow by number: [3,
  // 1] then 2 gives 3, 1, 2.
  EXPECT_EQ(ordered.ListedNumbers(), (std::vector<std::uint32_t>{3, 1, 2}));
}

TEST(DeviceTree, GoneDisksLeaveEveryList) {
  Tree t("usb-bridge");
  const DevNode disk = t.DiskNode(3);
  const DevNode bridge = t.ParentOf(disk);
  // The fault acts on Open requests, so the open of PHYSICALDRIVE3 below triggers it and answers
  // not found.
  Fault gone;
  gone.request = RequestKind::Open;
  gone.effect = FaultEffect::Gone;
  ASSERT_TRUE(t.machine->InjectFault(3, gone));
  EXPECT_EQ(t.machine->Port().devices.Open("\\\\.\\PHYSICALDRIVE3", 0, 0, platform::kOpenExisting).error,
            platform::err::kFileNotFound);

  EXPECT_EQ(t.Disks().size(), 16u);
  // Before the fault the USB enumerator lists 19 devices; with drive 3's bridge gone it lists 18.
  EXPECT_EQ(t.Count("USB"), 18u) << "its bridge left the hub";
  EXPECT_FALSE(t.setup.InstanceId(disk));
  EXPECT_FALSE(t.setup.Parent(disk));
  EXPECT_FALSE(t.setup.HardwareIdList(bridge));
  EXPECT_FALSE(t.setup.Address(bridge));

  auto& io = t.machine->Port().devices;
  // Port 3 of the second hub now reports connection status 0, and a descriptor request for it
  // fails with device not connected.
  const platform::OsHandle hub = test::OpenUsb(io, "USB#VID_05E3&PID_0610#HUB0002");
  const test::UsbReply port = test::Connection(io, hub, 3);
  ASSERT_TRUE(port.result.ok);
  EXPECT_EQ(bytes::LoadLe32(&port.record[platform::usb::connection_information::kConnectionStatus]), 0u);
  EXPECT_EQ(test::Descriptor(io, hub, 3, 3, 0, 0, 4).result.error, platform::err::kDeviceNotConnected);
  io.Close(hub);

  Tree nvme("pcie-nvme");
  ASSERT_TRUE(nvme.machine->InjectFault(2, gone));
  // The return value is ignored: this open only triggers the fault on drive 2 so that its
  // controller leaves the PCI list.
  nvme.machine->Port().devices.Open("\\\\.\\PHYSICALDRIVE2", 0, 0, platform::kOpenExisting);
  EXPECT_EQ(nvme.Count("PCI"), 1u + 4) << "its controller left the PCI bus";
}

// Drive 6 has no disk number in the interface list and no PHYSICALDRIVE6 path, yet Scsi6: opens,
// and a miniport identify returns its 12-character serial at data offset 4.
TEST(DeviceTree, PortOnlyDriveIsReachedOnlyThroughItsScsiPort) {
  Tree t("pcie-nvme");
  const auto numbers = t.ListedNumbers();
  EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 6u), 0) << "no disk device";
  auto& io = t.machine->Port().devices;
  EXPECT_EQ(io.Open("\\\\.\\PHYSICALDRIVE6", 0, 0, platform::kOpenExisting).error, platform::err::kFileNotFound);

  const platform::OsHandle port = test::OpenOk(io, "\\\\.\\Scsi6:");
  test::MiniportRecord identify = test::MiniportRecord::Identify(1, 0);
  ASSERT_TRUE(identify.Send(io, port).ok);
  EXPECT_EQ(identify.StatusField(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(identify.Data()) + 4, 12), "VK0000000006");
  io.Close(port);
}

TEST(DeviceTree, DefaultTreeGivesEachUsbDiskARootPort) {
  // usb-classes says nothing of USB: its ten bridges hang on HCD0's root hub.
  Tree t("usb-classes");
  for (std::uint32_t number = 1; number <= 10; ++number) {
    SCOPED_TRACE(number);
    const DevNode disk = t.DiskNode(number);
    const DevNode device = t.ParentOf(disk);
    char location[32];
    // For number 3 this gives "Port_#0003.Hub_#0001": disk N hangs on root port N, and the disk's
    // address equals N.
    std::snprintf(location, sizeof location, "Port_#%04u.Hub_#0001", number);
    EXPECT_EQ(t.Prop(device, DeviceProperty::LocationInformation), location);
    EXPECT_EQ(t.setup.Address(disk), number);
    EXPECT_EQ(t.Prop(t.ParentOf(device), DeviceProperty::DeviceDescription), "USB Root Hub");
  }
  // Only the instance id's tail from its last backslash is compared.
  EXPECT_EQ(t.setup.InstanceId(t.DiskNode(2)).value().substr(t.setup.InstanceId(t.DiskNode(2))->rfind('\\')),
            "\\VKSIMUSB0002&0")
      << "a bridge without its own serial has the machine's";
}

}  // namespace
}  // namespace vk::sim
