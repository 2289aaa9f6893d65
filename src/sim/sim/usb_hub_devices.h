#pragma once
// The USB host controllers (\\.\HCD<n>) and hubs (\\.\<hub name>) as devices:
// the controller's driver key and root hub names, and each hub's node
// information, per-port connection information, the name of a hub on a port
// and the string descriptors of what a port holds. Records are laid out as
// platform/usb_records.h says. A device whose disk is gone has left its port.
#include <map>
#include <optional>
#include <string>

#include "sim/device_family.h"
#include "sim/device_namespace.h"
#include "sim/usb_topology.h"

namespace vk::sim {

// What the hub descriptor in the node information says besides the port count.
inline constexpr std::uint8_t kHubDescriptorType = 0x29;

class UsbHubDevices final : public DeviceFamily {
 public:
  UsbHubDevices(const UsbTopology& topology, const DeviceNamespace& disks);

  std::optional<Found> Find(std::string_view path) override;
  platform::IoResult Control(int id, platform::OsHandle handle, std::uint32_t code,
                             const DeviceRequest& request) override;

  // Whether the node's device is on its port: not when it is a disk that is gone.
  bool Present(int node) const;

 private:
  platform::IoResult ControllerRequest(const UsbTopology::Controller& c, std::uint32_t code,
                                       const DeviceRequest& request) const;
  platform::IoResult HubRequest(const UsbTopology::Hub& hub, std::uint32_t code, const DeviceRequest& request) const;
  platform::IoResult ConnectionInformation(const UsbTopology::Hub& hub, const DeviceRequest& request) const;
  platform::IoResult ConnectionName(const UsbTopology::Hub& hub, const DeviceRequest& request) const;
  platform::IoResult Descriptor(const UsbTopology::Hub& hub, const DeviceRequest& request) const;
  // The node on a port, -1 for an empty one; nullopt for no such port.
  std::optional<int> OnPort(const UsbTopology::Hub& hub, std::uint32_t port) const;

  const UsbTopology& topology_;
  const DeviceNamespace& disks_;
  std::map<std::string, int> hubsByName_;  // upper case
};

}  // namespace vk::sim
