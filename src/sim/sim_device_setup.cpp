/*
 * Answers device-setup queries for the scenario's disks with one node per disk, numbered from 1 in
 * scenario order, each holding the identity worked out once when it is built. Every lookup goes
 * through Find, which hides a node whose disk the namespace no longer has or has marked gone, so a
 * removed disk drops out of interface lists and property reads at once. Only the disk interface
 * class is listed, and device lists, addresses and parents are always empty or absent.
 */
#include "sim/sim_device_setup.h"

#include <strings.h>

namespace vk::sim {

SimDeviceSetup::SimDeviceSetup(const Scenario& scenario, DeviceNamespace& devices) : devices_(devices) {
  // Node n lives at nodes_[n - 1]. Its identity comes from the config here and is not read again
  // later.
  for (const DiskConfig& disk : scenario.disks) nodes_.push_back({disk.number, IdentityOf(disk)});
}

const SimDeviceSetup::Node* SimDeviceSetup::Find(platform::DevNode node) const {
  // Node 0 is never valid. With 3 disks, nodes 1..3 map to indexes 0..2, and node 4 gives nullptr.
  if (node == 0 || node > nodes_.size()) return nullptr;
  const Node& n = nodes_[node - 1];
  const DiskSlot* slot = devices_.Disk(n.diskNumber);
  return slot && !slot->gone ? &n : nullptr;
}

std::optional<std::vector<platform::DeviceListMember>> SimDeviceSetup::PresentInterfaces(
    std::string_view classGuid) {
  std::vector<platform::DeviceListMember> members;
  const std::string_view disks = kDiskInterfaceClass;
  // The lengths are checked before strncasecmp, so the compare never runs past either view. Any
  // other class gives an empty list, not nullopt.
  if (classGuid.size() != disks.size() ||
      strncasecmp(classGuid.data(), disks.data(), disks.size()) != 0) {
    return members;
  }
  for (platform::DevNode node = 1; node <= nodes_.size(); ++node) {
    if (const Node* n = Find(node)) members.push_back({node, n->identity.interfacePath});
  }
  return members;
}

std::optional<std::vector<platform::DeviceListMember>> SimDeviceSetup::PresentDevices(std::string_view) {
  return std::vector<platform::DeviceListMember>{};
}

std::optional<std::string> SimDeviceSetup::InstanceId(platform::DevNode node) {
  const Node* n = Find(node);
  if (!n) return std::nullopt;
  return n->identity.instanceId;
}

std::optional<std::string> SimDeviceSetup::Property(platform::DevNode node, platform::DeviceProperty property) {
  const Node* n = Find(node);
  if (!n) return std::nullopt;
  const DiskIdentity& id = n->identity;
  std::string value;
  switch (property) {
    case platform::DeviceProperty::FriendlyName: value = id.friendlyName; break;
    case platform::DeviceProperty::DeviceDescription: value = id.description; break;
    case platform::DeviceProperty::LocationInformation: value = id.location; break;
    case platform::DeviceProperty::HardwareIds:
      // Only the first hardware ID is returned as this property. HardwareIdList gives the whole
      // list.
      if (!id.hardwareIds.empty()) value = id.hardwareIds.front();
      break;
    case platform::DeviceProperty::Service: value = id.service; break;
  }
  // An empty identity string reads as a missing property, so a caller sees no difference between
  // an empty value and an absent one.
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<std::vector<std::string>> SimDeviceSetup::HardwareIdList(platform::DevNode node) {
  const Node* n = Find(node);
  if (!n) return std::nullopt;
  return n->identity.hardwareIds;
}

std::optional<std::uint32_t> SimDeviceSetup::Address(platform::DevNode) { return std::nullopt; }

std::optional<platform::DevNode> SimDeviceSetup::Parent(platform::DevNode) { return std::nullopt; }

}  // namespace vk::sim
