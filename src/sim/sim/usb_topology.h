#pragma once
// The machine's USB tree laid out for lookups, built once: host controllers,
// every hub (root hubs too) with the system's hub number and the name it is
// opened by, and every hub or device on a port with its USB address. The hub
// requests (usb_hub_devices.h) and the device-setup nodes (device_tree.h)
// both read it, so the walk and the setup lists tell the same story.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/scenario.h"
#include "sim/usb_tree.h"

namespace vk::sim {

// The tree the machine builds when a scenario gives none: controller 0 whose
// root hub has a port for each USB disk, in disk-number order (at least 4).
UsbTree DefaultUsbTree(const Scenario& scenario);
// The controller a usb.generate object stands for.
UsbController GeneratedController(const UsbGenerate& generate);

// String descriptor indexes a node reports: manufacturer 1, product 2,
// serial 3; 0 for a string it does not have.
struct UsbStringIndexes {
  std::uint8_t manufacturer = 0;
  std::uint8_t product = 0;
  std::uint8_t serial = 0;
};
UsbStringIndexes StringIndexesOf(const UsbNode& node);

class UsbTopology {
 public:
  explicit UsbTopology(const Scenario& scenario);
  UsbTopology(const UsbTopology&) = delete;
  UsbTopology& operator=(const UsbTopology&) = delete;

  struct Controller {
    int index = 0;  // \\.\HCD<index>
    std::uint16_t vendorId = 0;
    std::uint16_t deviceId = 0;
    int rootHub = 0;  // in Hubs()
    std::string driverKey;
  };
  struct Hub {
    int number = 0;      // as the system counts hubs: 1, 2, ... in walk order, root hubs included
    int controller = 0;  // in Controllers()
    int node = -1;       // the hub on its parent's port, in Nodes(); -1 for a root hub
    std::string name;    // opened as \\.\<name>
    int portCount = 0;
    std::vector<int> ports;  // the node on port p at [p - 1]; -1 for an empty port
  };
  struct Node {
    const UsbNode* config = nullptr;
    int parentHub = 0;  // in Hubs()
    int port = 0;
    int hub = -1;       // a hub's own entry in Hubs()
    std::uint16_t address = 0;
  };

  const std::vector<Controller>& Controllers() const { return controllers_; }
  const std::vector<Hub>& Hubs() const { return hubs_; }
  const std::vector<Node>& Nodes() const { return nodes_; }
  // The node of the device that is disk `number`; -1 when the tree does not hold it.
  int NodeOfDisk(int number) const;

 private:
  int AddHub(const UsbNode& config, int controller, int node, std::uint16_t& nextAddress);

  UsbTree tree_;  // the effective tree; the nodes point into it
  std::vector<Controller> controllers_;
  std::vector<Hub> hubs_;
  std::vector<Node> nodes_;
  std::vector<int> diskNodes_;  // by disk number 0..255
};

}  // namespace vk::sim
