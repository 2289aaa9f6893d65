/*
 * Flattens the scenario's USB tree, or a default one, into indexed tables of controllers, hubs and
 * nodes that refer to each other by index. Controllers are taken in ascending index order. Each
 * one gets a driver key and a root hub built by AddHub, which recursively numbers the hubs, hands
 * out bus addresses per controller and records which node carries each disk number.
 */
#include "sim/usb_topology.h"

#include <algorithm>
#include <cstdio>

namespace vk::sim {

namespace {

constexpr int kDiskNumbers = 256;
// A bus has addresses 1..127; generated trees reuse them.
constexpr int kAddresses = 127;
constexpr int kMaxPorts = 255;

}  // namespace

UsbTopology::UsbTopology(const Scenario& scenario)
    : tree_(scenario.usb ? *scenario.usb : DefaultUsbTree(scenario)), diskNodes_(kDiskNumbers, -1) {
  // The generated controller is appended before sorting, so it takes its place by index like the
  // others.
  if (tree_.generate) tree_.controllers.push_back(GeneratedController(*tree_.generate));
  std::vector<const UsbController*> ordered;
  for (const UsbController& c : tree_.controllers) ordered.push_back(&c);
  std::sort(ordered.begin(), ordered.end(),
            [](const UsbController* a, const UsbController* b) { return a->index < b->index; });
  for (const UsbController* c : ordered) {
    Controller entry;
    entry.index = c->index;
    entry.vendorId = c->vendorId;
    entry.deviceId = c->deviceId;
    char key[32];
    // Index 3 gives "USB_HOST\0003".
    std::snprintf(key, sizeof key, "USB_HOST\\%04d", c->index);
    entry.driverKey = key;
    const int controller = static_cast<int>(controllers_.size());
    controllers_.push_back(entry);
    // Addresses restart for each controller's tree.
    std::uint16_t nextAddress = 0;
    controllers_.back().rootHub = AddHub(c->rootHub, controller, -1, nextAddress);
  }
}

int UsbTopology::AddHub(const UsbNode& config, int controller, int node, std::uint16_t& nextAddress) {
  const int index = static_cast<int>(hubs_.size());
  Hub hub;
  // Hub numbers are the 1-based position in hubs_.
  hub.number = index + 1;
  hub.controller = controller;
  hub.node = node;
  // A hub descriptor counts its ports in one byte.
  hub.portCount = std::clamp(config.portCount, 0, kMaxPorts);
  hub.ports.assign(static_cast<std::size_t>(hub.portCount), -1);
  char name[64];
  if (node < 0) {
    // Root hubs are named after their controller's index; other hubs by VID, PID and hub number,
    // such as "USB#VID_1234&PID_5678#HUB0002".
    std::snprintf(name, sizeof name, "USB#ROOT_HUB#HCD%d", controllers_[static_cast<std::size_t>(controller)].index);
  } else {
    std::snprintf(name, sizeof name, "USB#VID_%04X&PID_%04X#HUB%04d", config.vendorId, config.productId, hub.number);
  }
  hub.name = name;
  hubs_.push_back(std::move(hub));

  // Walk order: the ports in ascending order, each hub's ports before the next port.
  std::vector<const UsbNode*> children;
  for (const UsbNode& c : config.children) children.push_back(&c);
  std::sort(children.begin(), children.end(), [](const UsbNode* a, const UsbNode* b) { return a->port < b->port; });
  for (const UsbNode* child : children) {
    // Children on ports outside 1..portCount are dropped. hubs_ is indexed again each time because
    // the recursive AddHub may reallocate it.
    if (child->port < 1 || child->port > hubs_[static_cast<std::size_t>(index)].portCount) continue;
    const int n = static_cast<int>(nodes_.size());
    Node entry;
    entry.config = child;
    entry.parentHub = index;
    entry.port = child->port;
    // Addresses run 1..127 and then wrap: counter 0 gives 1, 126 gives 127, 127 gives 1 again.
    entry.address = static_cast<std::uint16_t>(nextAddress++ % kAddresses + 1);
    nodes_.push_back(entry);
    hubs_[static_cast<std::size_t>(index)].ports[static_cast<std::size_t>(child->port - 1)] = n;
    // Disk numbers outside 0..255 are not recorded, and a later node with the same disk overwrites
    // an earlier one.
    if (child->disk && *child->disk >= 0 && *child->disk < kDiskNumbers) {
      diskNodes_[static_cast<std::size_t>(*child->disk)] = n;
    }
    if (child->hub) {
      // The recursion finishes a child hub's subtree before the next port.
      const int own = AddHub(*child, controller, n, nextAddress);
      nodes_[static_cast<std::size_t>(n)].hub = own;
    }
  }
  return index;
}

int UsbTopology::NodeOfDisk(int number) const {
  // Out-of-range numbers, and disks on no node, give -1.
  if (number < 0 || number >= kDiskNumbers) return -1;
  return diskNodes_[static_cast<std::size_t>(number)];
}

}  // namespace vk::sim
