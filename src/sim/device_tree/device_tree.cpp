/*
 * Builds a flat list of simulated device nodes from a scenario and its USB topology, and links
 * them into a tree through parent handles. A handle is a 1-based index into nodes_, and 0 means
 * none, so Node and the parent fields share one numbering. The constructor adds disks, then USB
 * controllers, hubs and ports, then NVMe controllers. It sets disk parents only after all of these
 * exist, because those parents are created after the disks.
 */
#include "sim/device_tree.h"

#include <algorithm>

#include "platform/storage_records.h"
#include "sim/device_identity.h"
#include "sim/device_tree_nodes.h"

namespace vk::sim {

namespace {

constexpr std::size_t kDiskNumbers = 256;

}  // namespace

// The per-number tables have 256 slots, each holding a handle or 0; every step skips disk numbers
// outside 0 to 255.
DeviceTree::DeviceTree(const Scenario& scenario, const UsbTopology& usb)
    : diskNodes_(kDiskNumbers, 0), controllerNodes_(kDiskNumbers, 0), usbNodes_(usb.Nodes().size(), 0) {
  AddDisks(scenario, usb);
  AddUsb(usb);
  AddNvmeControllers(scenario);
  SetDiskParents(scenario, usb);
}

const DeviceNode* DeviceTree::Node(platform::DevNode node) const {
  if (node == 0 || node > nodes_.size()) return nullptr;
  return &nodes_[node - 1];
}

platform::DevNode DeviceTree::Add(DeviceNode node) {
  nodes_.push_back(std::move(node));
  // The new size is the new node's index plus one, so the first node is 1 and 0 stays free to mean
  // none.
  return static_cast<platform::DevNode>(nodes_.size());
}

void DeviceTree::AddDisks(const Scenario& scenario, const UsbTopology& usb) {
  for (const DiskConfig& disk : scenario.disks) {
    // port_only disks get no node; with diskNodes_ left at 0 for them, SetDiskParents skips them.
    if (disk.portOnly || disk.number < 0 || static_cast<std::size_t>(disk.number) >= kDiskNumbers) continue;
    const bool isUsb = disk.bus == platform::bus::kUsb;
    const int usbNode = isUsb ? usb.NodeOfDisk(disk.number) : -1;
    const DiskIdentity id =
        IdentityOf(disk, usbNode >= 0 ? std::optional<std::string>(UsbDiskInstance(usb, usbNode)) : std::nullopt);
    DeviceNode n;
    n.kind = DeviceNode::Kind::Disk;
    n.enumerator = isUsb ? "USBSTOR" : "SCSI";
    n.instanceId = id.instanceId;
    n.interfacePath = id.interfacePath;
    n.hardwareIds = id.hardwareIds;
    n.friendlyName = id.friendlyName;
    n.description = id.description;
    n.location = id.location;
    n.service = id.service;
    n.disk = disk.number;
    // The bus address: a USB disk's port on its hub, a SCSI disk's target.
    if (usbNode >= 0) {
      n.address = static_cast<std::uint32_t>(usb.Nodes()[static_cast<std::size_t>(usbNode)].port);
    } else if (disk.scsi) {
      n.address = static_cast<std::uint32_t>(disk.scsi->target);
    }
    diskNodes_[static_cast<std::size_t>(disk.number)] = Add(std::move(n));
  }
  // The interface list: the scenario's order first, then by number.
  for (int number : scenario.interfaceOrder) {
    // A listed number with no disk node is dropped.
    if (number >= 0 && static_cast<std::size_t>(number) < kDiskNumbers && diskNodes_[static_cast<std::size_t>(number)]) {
      interfaceOrder_.push_back(diskNodes_[static_cast<std::size_t>(number)]);
    }
  }
  // Every disk not already listed follows in ascending disk number, because diskNodes_ is indexed
  // by number.
  for (platform::DevNode node : diskNodes_) {
    if (node && std::find(interfaceOrder_.begin(), interfaceOrder_.end(), node) == interfaceOrder_.end()) {
      interfaceOrder_.push_back(node);
    }
  }
}

void DeviceTree::AddUsb(const UsbTopology& usb) {
  std::vector<platform::DevNode> hubNodes(usb.Hubs().size(), 0);
  for (const UsbTopology::Controller& c : usb.Controllers()) {
    const platform::DevNode host = Add(UsbHostControllerNode(c));
    DeviceNode root = RootHubNode(usb, c.rootHub);
    root.parent = host;
    // Root hubs get handles first, so ports whose parentHub is a root hub find their parent.
    hubNodes[static_cast<std::size_t>(c.rootHub)] = Add(std::move(root));
  }
  // Nodes come in walk order: a hub before what hangs on its ports.
  for (std::size_t i = 0; i < usb.Nodes().size(); ++i) {
    const UsbTopology::Node& u = usb.Nodes()[i];
    DeviceNode n = UsbPortNode(usb, static_cast<int>(i));
    n.parent = hubNodes[static_cast<std::size_t>(u.parentHub)];
    usbNodes_[i] = Add(std::move(n));
    // Storing a hub's own handle lets the nodes on its ports, which come later in walk order, find
    // their parent.
    if (u.hub >= 0) hubNodes[static_cast<std::size_t>(u.hub)] = usbNodes_[i];
  }
}

void DeviceTree::AddNvmeControllers(const Scenario& scenario) {
  for (const DiskConfig& disk : scenario.disks) {
    if (disk.bus != platform::bus::kNvme || !disk.nvme) continue;
    if (disk.number < 0 || static_cast<std::size_t>(disk.number) >= kDiskNumbers) continue;
    controllerNodes_[static_cast<std::size_t>(disk.number)] = Add(NvmeControllerNode(disk));
  }
}

void DeviceTree::SetDiskParents(const Scenario& scenario, const UsbTopology& usb) {
  for (const DiskConfig& disk : scenario.disks) {
    if (disk.number < 0 || static_cast<std::size_t>(disk.number) >= kDiskNumbers) continue;
    const platform::DevNode node = diskNodes_[static_cast<std::size_t>(disk.number)];
    if (!node) continue;
    platform::DevNode parent = controllerNodes_[static_cast<std::size_t>(disk.number)];
    // A disk in the USB tree hangs under its USB port node, overriding any NVMe controller;
    // otherwise the parent is the controller's handle, or 0 if there is none.
    if (const int u = usb.NodeOfDisk(disk.number); u >= 0) parent = usbNodes_[static_cast<std::size_t>(u)];
    nodes_[node - 1].parent = parent;
  }
}

}  // namespace vk::sim
