#pragma once
// The station's USB tree as a scenario gives it: host controllers, each with
// its root hub, and on the hubs' ports further hubs or devices. A device may
// be one of the scenario's USB disks (a bridge board or a stick).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vk::sim {

// A hub or a device on a hub's port; a root hub is a hub on port 0.
struct UsbNode {
  int port = 0;  // 1-based port on the parent hub
  bool hub = false;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t revision = 0x0100;  // bcdDevice
  // The string descriptors; none: string index 0.
  std::optional<std::string> manufacturer;
  std::optional<std::string> product;
  std::optional<std::string> serial;
  // Hubs: the number of ports and what the ports hold, in port order.
  int portCount = 0;
  std::vector<UsbNode> children;
  // Devices: the USB disk this device is.
  std::optional<int> disk;
  // Bad input for the station: the setup node's hardware IDs and location
  // information replaced, and every string descriptor's bLength claimed.
  std::optional<std::vector<std::string>> hardwareIds;
  std::optional<std::string> location;
  std::optional<std::uint8_t> stringLength;
  bool operator==(const UsbNode&) const = default;
};

struct UsbController {
  int index = 0;  // \\.\HCD<index>, 0..9
  std::uint16_t vendorId = 0x1D79;
  std::uint16_t deviceId = 0x1C00;
  UsbNode rootHub;  // hub, port 0, no strings
  bool operator==(const UsbController&) const = default;
};

// A generated tree on one controller, for the station's bounds: the root
// hub has `ports[0]` ports, a hub at level i has `ports[i]`; every port of
// the last level holds a device, every other port a hub.
struct UsbGenerate {
  int controller = 9;
  std::vector<int> ports;  // 1..4 levels of 1..255
  std::uint16_t hubVendorId = 0x1D79;
  std::uint16_t hubProductId = 0x0E01;
  bool operator==(const UsbGenerate&) const = default;
};

struct UsbTree {
  std::vector<UsbController> controllers;
  std::optional<UsbGenerate> generate;
  bool operator==(const UsbTree&) const = default;
};

}  // namespace vk::sim
