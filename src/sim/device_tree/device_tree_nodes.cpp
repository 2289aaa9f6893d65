/*
 * Builds the DeviceNode records that a simulated device tree shows for NVMe controllers, USB host
 * controllers, root hubs and devices on USB ports. Each builder fills in a node's kind,
 * enumerator, hardware IDs, instance ID, location, address and service from configuration data and
 * from UsbTopology indexes. The hardware ID lists built here run from most to least specific.
 * Instance IDs that have no serial are made unique by adding the disk number, controller index or
 * hub number and port to a fixed base. A PCI address packs the device number into the high 16 bits
 * and the function into the low bits.
 */
#include "sim/device_tree_nodes.h"

#include <cstdio>

#include "sim/nvme_drive.h"

namespace vk::sim {

namespace {

// The PCI slot the USB host controllers sit in; each one is a function of it.
constexpr unsigned kUsbHostPciDevice = 0x14;
// Mass storage controller, non-volatile memory, NVM Express.
constexpr char kNvmeClassCode[] = "CC_010802";

// Formats into a 160-byte buffer; snprintf truncates longer output, so every string built here has
// to fit in 159 characters.
std::string Text(const char* format, auto... values) {
  char text[160];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// Example: device 0x14 and function 2 give 0x140002.
std::uint32_t PciAddress(unsigned device, unsigned function) { return device << 16 | function; }

}  // namespace

// Uses the disk's non-empty serial plus "&0" when there is one; otherwise uses a hub-and-port
// form, so a disk on port 3 of hub number 2 gets base plus 2 and port 3. node and, without a
// serial, parentHub must be valid indexes into Nodes() and Hubs().
std::string UsbDiskInstance(const UsbTopology& usb, int node) {
  const UsbTopology::Node& n = usb.Nodes()[static_cast<std::size_t>(node)];
  if (n.config->serial && !n.config->serial->empty()) return *n.config->serial + "&0";
  const UsbTopology::Hub& hub = usb.Hubs()[static_cast<std::size_t>(n.parentHub)];
  return Text("7&%x&0&%d&0", 0x2c4e1000u + static_cast<unsigned>(hub.number), n.port);
}

// disk.nvme must be set, since it is dereferenced at once. The Inbox driver gets the standard
// description and the nvmestd service; any other driver gets the controller model in the
// description and the vknvme service.
DeviceNode NvmeControllerNode(const DiskConfig& disk) {
  DeviceNode n;
  n.kind = DeviceNode::Kind::NvmeController;
  n.enumerator = "PCI";
  n.disk = disk.number;
  const NvmeInfo& nvme = *disk.nvme;
  const std::string ids = Text("PCI\\VEN_%04X&DEV_%04X", nvme.vendorId, nvme.deviceId);
  const std::string subsys = ids + Text("&SUBSYS_%04X%04X", nvme.subsystemId, nvme.subsystemVendorId);
  // Order is: with subsystem and revision, with subsystem, with the NVMe class code, then bare
  // vendor and device.
  n.hardwareIds = {subsys + "&REV_01", subsys, ids + "&" + kNvmeClassCode, ids};
  // Bytes 0 to 2 hold bus, device and function; byte 3 is not read here.
  const auto location = LocationOf(disk);
  n.instanceId = subsys + "&REV_01" + Text("\\4&%x&0&00E4", 0x3d5f7000u + static_cast<unsigned>(disk.number));
  n.location = Text("PCI bus %u, device %u, function %u", location[0], location[1], location[2]);
  n.address = PciAddress(location[1], location[2]);
  if (nvme.driver == NvmeDriver::Inbox) {
    n.description = "Standard NVM Express Controller";
    n.service = "nvmestd";
  } else {
    n.description = nvme.controllerModel + " NVM Express Controller";
    n.service = "vknvme";
  }
  n.friendlyName = n.description;
  return n;
}

DeviceNode UsbHostControllerNode(const UsbTopology::Controller& c) {
  DeviceNode n;
  n.kind = DeviceNode::Kind::UsbHostController;
  n.enumerator = "PCI";
  const std::string ids = Text("PCI\\VEN_%04X&DEV_%04X", c.vendorId, c.deviceId);
  n.hardwareIds = {ids + "&REV_01", ids + "&CC_0C0330", ids};
  // Packs device and function as device*8+function; for example, index 1 gives 0xA1, provided the
  // index stays below 8.
  n.instanceId = ids + "&REV_01" + Text("\\3&%x&0&%02X", 0x11583659u, kUsbHostPciDevice << 3 | c.index);
  n.description = "USB Host Controller";
  n.friendlyName = n.description;
  n.location = Text("PCI bus 0, device %u, function %d", kUsbHostPciDevice, c.index);
  n.address = PciAddress(kUsbHostPciDevice, static_cast<unsigned>(c.index));
  n.service = "usbhost";
  return n;
}

// Root hub of the controller that hub h belongs to. Its instance ID grows with the controller
// index, and its hardware ID repeats the controller's vendor and device IDs; no location or
// address is set.
DeviceNode RootHubNode(const UsbTopology& usb, int hub) {
  const UsbTopology::Hub& h = usb.Hubs()[static_cast<std::size_t>(hub)];
  const UsbTopology::Controller& c = usb.Controllers()[static_cast<std::size_t>(h.controller)];
  DeviceNode n;
  n.kind = DeviceNode::Kind::UsbHub;
  n.enumerator = "USB";
  n.instanceId = Text("USB\\ROOT_HUB\\4&%x&0", 0x1e8a3b00u + static_cast<unsigned>(c.index));
  n.hardwareIds = {Text("USB\\ROOT_HUB&VID%04X&PID%04X&REV0001", c.vendorId, c.deviceId), "USB\\ROOT_HUB"};
  n.description = "USB Root Hub";
  n.service = "usbhub";
  return n;
}

// Covers whatever hangs on a port: a hub, a mass storage device when config.disk is set, or a
// generic device. Configured hardware IDs and location replace the built ones, and the address is
// the port number.
DeviceNode UsbPortNode(const UsbTopology& usb, int node) {
  const UsbTopology::Node& u = usb.Nodes()[static_cast<std::size_t>(node)];
  const UsbNode& config = *u.config;
  const UsbTopology::Hub& parent = usb.Hubs()[static_cast<std::size_t>(u.parentHub)];
  DeviceNode n;
  n.kind = config.hub ? DeviceNode::Kind::UsbHub : DeviceNode::Kind::UsbDevice;
  n.enumerator = "USB";
  const std::string ids = Text("USB\\VID_%04X&PID_%04X", config.vendorId, config.productId);
  n.hardwareIds = config.hardwareIds ? *config.hardwareIds
                                     : std::vector<std::string>{ids + Text("&REV_%04X", config.revision), ids};
  // Without a serial string the system makes the instance unique by where it hangs.
  n.instanceId = ids + "\\" +
                 (config.serial && !config.serial->empty()
                      ? *config.serial
                      : Text("6&%x&0&%d", 0x2c4e1000u + static_cast<unsigned>(parent.number), u.port));
  n.location = config.location ? *config.location : Text("Port_#%04d.Hub_#%04d", u.port, parent.number);
  n.address = static_cast<std::uint32_t>(u.port);
  if (config.product) n.friendlyName = *config.product;
  if (config.hub) {
    n.description = "Generic USB Hub";
    n.service = "usbhub";
  } else if (config.disk) {
    n.description = "USB Mass Storage Device";
    n.service = "usbstor";
    n.disk = *config.disk;
  } else {
    n.description = "USB Device";
  }
  return n;
}

}  // namespace vk::sim
