#pragma once
// The machine's device nodes as the device-setup lists show them: a disk
// device per disk (but port-only drives), an NVMe controller on the PCI bus
// per NVMe drive, and from the USB tree the host controllers, hubs and
// devices. Nodes are numbered from 1: the disks first, in scenario order,
// then the rest. Each node names its parent: a USB disk its USB device, an
// NVMe disk its controller, a USB device its hub, a root hub its host
// controller.
#include <optional>
#include <string>
#include <vector>

#include "platform/device_setup.h"
#include "sim/scenario.h"
#include "sim/usb_topology.h"

namespace vk::sim {

struct DeviceNode {
  enum class Kind { Disk, NvmeController, UsbHostController, UsbHub, UsbDevice };
  Kind kind = Kind::Disk;
  std::string enumerator;     // "SCSI", "USBSTOR", "PCI", "USB"
  std::string instanceId;
  std::string interfacePath;  // disks only
  std::vector<std::string> hardwareIds;
  std::string friendlyName;
  std::string description;
  std::string location;
  std::string service;
  std::optional<std::uint32_t> address;
  platform::DevNode parent = 0;
  int disk = -1;  // the node is present while this disk is; -1: always
};

class DeviceTree {
 public:
  DeviceTree(const Scenario& scenario, const UsbTopology& usb);

  // nullptr for 0 or a number past the last node.
  const DeviceNode* Node(platform::DevNode node) const;
  std::size_t Size() const { return nodes_.size(); }
  // The disk nodes in the interface list's order: the scenario's
  // interface_order first, then by disk number.
  const std::vector<platform::DevNode>& DiskInterfaceOrder() const { return interfaceOrder_; }

 private:
  platform::DevNode Add(DeviceNode node);
  void AddDisks(const Scenario& scenario, const UsbTopology& usb);
  void AddUsb(const UsbTopology& usb);
  void AddNvmeControllers(const Scenario& scenario);
  void SetDiskParents(const Scenario& scenario, const UsbTopology& usb);

  std::vector<DeviceNode> nodes_;
  std::vector<platform::DevNode> interfaceOrder_;
  std::vector<platform::DevNode> diskNodes_;        // by disk number; 0 for none
  std::vector<platform::DevNode> controllerNodes_;  // NVMe controllers by disk number
  std::vector<platform::DevNode> usbNodes_;         // by topology node
};

}  // namespace vk::sim
