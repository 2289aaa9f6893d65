#pragma once
// The machine's device-setup lists over its device tree (device_tree.h): the
// disk interface class, the present devices of an enumerator, and each node's
// instance ID, properties, bus address and parent. A node whose disk is gone
// is not present: the lists leave it out and every question about it fails.
#include "platform/device_setup.h"
#include "sim/device_namespace.h"
#include "sim/device_tree.h"
#include "sim/usb_topology.h"

namespace vk::sim {

class SimDeviceSetup final : public platform::DeviceSetup {
 public:
  // Tells the device namespace each disk's interface path, so opening it
  // reaches the disk.
  SimDeviceSetup(const Scenario& scenario, const UsbTopology& usb, DeviceNamespace& devices);

  std::optional<std::vector<platform::DeviceListMember>> PresentInterfaces(std::string_view classGuid) override;
  std::optional<std::vector<platform::DeviceListMember>> PresentDevices(std::string_view enumerator) override;
  std::optional<std::string> InstanceId(platform::DevNode node) override;
  std::optional<std::string> Property(platform::DevNode node, platform::DeviceProperty property) override;
  std::optional<std::vector<std::string>> HardwareIdList(platform::DevNode node) override;
  std::optional<std::uint32_t> Address(platform::DevNode node) override;
  std::optional<platform::DevNode> Parent(platform::DevNode node) override;

  const DeviceTree& Tree() const { return tree_; }

 private:
  // nullptr when there is no such node or it is not present.
  const DeviceNode* Find(platform::DevNode node) const;

  DeviceNamespace& devices_;
  DeviceTree tree_;
};

}  // namespace vk::sim
