#pragma once
// How each kind of node other than a disk is named: instance ID, hardware
// IDs, description, location, service. The device tree (device_tree.h) puts
// them together and sets their parents.
#include <string>

#include "sim/device_tree.h"
#include "sim/scenario.h"
#include "sim/usb_topology.h"

namespace vk::sim {

// The last part of a USB disk's instance ID for the device that is it: the
// serial string and "&0", or, without a serial string, an ID the system made
// up from where the device hangs.
std::string UsbDiskInstance(const UsbTopology& usb, int node);

DeviceNode NvmeControllerNode(const DiskConfig& disk);
DeviceNode UsbHostControllerNode(const UsbTopology::Controller& controller);
DeviceNode RootHubNode(const UsbTopology& usb, int hub);
// A hub or device on a port ("Port_#000N.Hub_#000M").
DeviceNode UsbPortNode(const UsbTopology& usb, int node);

}  // namespace vk::sim
