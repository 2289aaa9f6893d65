// The USB trees a scenario does not spell out: the default one for its USB
// disks, and the generated ones of usb.generate.
#include <algorithm>
#include <cstdio>

#include "platform/storage_records.h"
#include "sim/usb_topology.h"

namespace vk::sim {

namespace {

constexpr std::uint16_t kMachineVendor = 0x1D79;
constexpr std::uint16_t kDiskDeviceProduct = 0x0101;
constexpr std::uint16_t kGeneratedDeviceProduct = 0x0F01;
constexpr int kDefaultRootPorts = 4;

// Removes trailing spaces only, so a padded field such as "DISK    " gives "DISK"; an empty or
// all-space text gives no value and leaves the node's string unset.
std::optional<std::string> Trimmed(const std::string& text) {
  const auto end = text.find_last_not_of(' ');
  if (end == std::string::npos) return std::nullopt;
  return text.substr(0, end + 1);
}

// One level of generated hubs: each port of `hub` holds a hub with the next
// level's port count, and the last level's ports hold devices.
void Fill(UsbNode& hub, const UsbGenerate& g, std::size_t level, int& devices) {
  // Called only with level inside g.ports: the root call needs a non-empty list, and the recursion
  // goes one level deeper only while one remains.
  hub.portCount = g.ports[level];
  for (int port = 1; port <= hub.portCount; ++port) {
    UsbNode child;
    child.port = port;
    if (level + 1 < g.ports.size()) {
      child.hub = true;
      child.vendorId = g.hubVendorId;
      child.productId = g.hubProductId;
      Fill(child, g, level + 1, devices);
    } else {
      child.vendorId = kMachineVendor;
      child.productId = kGeneratedDeviceProduct;
      char serial[16];
      // devices is shared by the whole recursion, so serials count every generated device in
      // depth-first order; with ports {2, 3} the six devices are G000001 to G000006.
      std::snprintf(serial, sizeof serial, "G%06d", ++devices);
      child.serial = serial;
    }
    hub.children.push_back(std::move(child));
  }
}

}  // namespace

UsbTree DefaultUsbTree(const Scenario& scenario) {
  std::vector<const DiskConfig*> usb;
  for (const DiskConfig& d : scenario.disks) {
    if (d.bus == platform::bus::kUsb) usb.push_back(&d);
  }
  // Sorting by disk number makes port i + 1 hold the i-th smallest number, whatever the order of
  // the scenario's disks.
  std::sort(usb.begin(), usb.end(), [](const DiskConfig* a, const DiskConfig* b) { return a->number < b->number; });
  UsbController c;
  c.rootHub.hub = true;
  // At least four root ports, one per USB disk above that, at most 255: two disks give four ports
  // with ports 3 and 4 empty, six disks give six.
  c.rootHub.portCount = std::max<int>(kDefaultRootPorts, static_cast<int>(std::min<std::size_t>(usb.size(), 255)));
  for (std::size_t i = 0; i < usb.size() && i < 255; ++i) {
    UsbNode n;
    n.port = static_cast<int>(i + 1);
    n.vendorId = kMachineVendor;
    n.productId = kDiskDeviceProduct;
    n.manufacturer = Trimmed(usb[i]->inquiry.vendor);
    n.product = Trimmed(usb[i]->inquiry.product);
    if (!usb[i]->serial.empty()) n.serial = usb[i]->serial;
    n.disk = usb[i]->number;
    c.rootHub.children.push_back(std::move(n));
  }
  UsbTree tree;
  tree.controllers.push_back(std::move(c));
  return tree;
}

UsbController GeneratedController(const UsbGenerate& generate) {
  UsbController c;
  c.index = generate.controller;
  c.rootHub.hub = true;
  int devices = 0;
  if (!generate.ports.empty()) Fill(c.rootHub, generate, 0, devices);
  return c;
}

// Indexes are fixed per string, 1, 2 and 3, and 0 marks one that is absent.
UsbStringIndexes StringIndexesOf(const UsbNode& node) {
  return {static_cast<std::uint8_t>(node.manufacturer ? 1 : 0), static_cast<std::uint8_t>(node.product ? 2 : 0),
          static_cast<std::uint8_t>(node.serial ? 3 : 0)};
}

}  // namespace vk::sim
