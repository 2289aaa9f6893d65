/*
 * Answers device enumeration queries from a DeviceTree built once from the scenario and the USB
 * topology. The constructor records each disk node's interface path in the DeviceNamespace. Every
 * query then goes through Find, so every node tied to a removed disk disappears from interface
 * lists, device lists and property reads at once. Nodes are numbered from 1 to tree_.Size().
 */
#include "sim/sim_device_setup.h"

#include <strings.h>


namespace vk::sim {

namespace {

// Sizes are compared first because strncasecmp looks at only the first size bytes.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

SimDeviceSetup::SimDeviceSetup(const Scenario& scenario, const UsbTopology& usb, DeviceNamespace& devices)
    : devices_(devices), tree_(scenario, usb) {
  // DevNode 0 is not a node; Parent uses it to mean no parent.
  for (platform::DevNode node = 1; node <= tree_.Size(); ++node) {
    const DeviceNode& n = *tree_.Node(node);
    if (n.kind == DeviceNode::Kind::Disk) devices_.SetInterfacePath(n.disk, n.interfacePath);
  }
}

// Nodes with no disk (disk below zero) pass through unchanged, and a null from tree_.Node is
// passed on. A disk-tied node is returned only while its slot exists and is not marked gone.
const DeviceNode* SimDeviceSetup::Find(platform::DevNode node) const {
  const DeviceNode* n = tree_.Node(node);
  if (!n || n->disk < 0) return n;
  const DiskSlot* slot = devices_.Disk(n->disk);
  return slot && !slot->gone ? n : nullptr;
}

std::optional<std::vector<platform::DeviceListMember>> SimDeviceSetup::PresentInterfaces(
    std::string_view classGuid) {
  std::vector<platform::DeviceListMember> members;
  // Any class other than the disk interface class gives an empty list, not nullopt.
  if (!SameText(classGuid, platform::kDiskInterfaceClass)) return members;
  // Keeps the tree's disk interface order and skips disks that are gone.
  for (platform::DevNode node : tree_.DiskInterfaceOrder()) {
    if (const DeviceNode* n = Find(node)) members.push_back({node, n->interfacePath});
  }
  return members;
}

std::optional<std::vector<platform::DeviceListMember>> SimDeviceSetup::PresentDevices(std::string_view enumerator) {
  std::vector<platform::DeviceListMember> members;
  for (platform::DevNode node = 1; node <= tree_.Size(); ++node) {
    const DeviceNode* n = Find(node);
    // Members of this list carry no interface path.
    if (n && SameText(enumerator, n->enumerator)) members.push_back({node, ""});
  }
  return members;
}

std::optional<std::string> SimDeviceSetup::InstanceId(platform::DevNode node) {
  const DeviceNode* n = Find(node);
  if (!n) return std::nullopt;
  return n->instanceId;
}

std::optional<std::string> SimDeviceSetup::Property(platform::DevNode node, platform::DeviceProperty property) {
  const DeviceNode* n = Find(node);
  if (!n) return std::nullopt;
  std::string value;
  switch (property) {
    case platform::DeviceProperty::FriendlyName: value = n->friendlyName; break;
    case platform::DeviceProperty::DeviceDescription: value = n->description; break;
    case platform::DeviceProperty::LocationInformation: value = n->location; break;
    case platform::DeviceProperty::HardwareIds:
      // Gives only the first, most specific ID; HardwareIdList returns the whole list.
      if (!n->hardwareIds.empty()) value = n->hardwareIds.front();
      break;
    case platform::DeviceProperty::Service: value = n->service; break;
  }
  // A property the node does not have cannot be read.
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<std::vector<std::string>> SimDeviceSetup::HardwareIdList(platform::DevNode node) {
  const DeviceNode* n = Find(node);
  if (!n || n->hardwareIds.empty()) return std::nullopt;
  return n->hardwareIds;
}

std::optional<std::uint32_t> SimDeviceSetup::Address(platform::DevNode node) {
  const DeviceNode* n = Find(node);
  if (!n) return std::nullopt;
  return n->address;
}

std::optional<platform::DevNode> SimDeviceSetup::Parent(platform::DevNode node) {
  const DeviceNode* n = Find(node);
  // Parent 0 marks a root node and is reported as no parent.
  if (!n || n->parent == 0) return std::nullopt;
  return n->parent;
}

}  // namespace vk::sim
