#pragma once
// The device-setup lists: present devices of an interface class or an
// enumerator, their interface paths, instance IDs, registry properties and
// parent nodes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vk::platform {

using DevNode = std::uint32_t;  // a device node; 0 is no node

// The interface class of disks.
inline constexpr char kDiskInterfaceClass[] = "{53F56307-B6BF-11D0-94F2-00A0C91EFB8B}";

enum class DeviceProperty {
  FriendlyName,
  DeviceDescription,
  LocationInformation,
  HardwareIds,  // the first hardware ID; HardwareIdList gives them all
  Service,
};

struct DeviceListMember {
  DevNode node = 0;
  std::string interfacePath;  // empty for a device (not interface) list
};

class DeviceSetup {
 public:
  virtual ~DeviceSetup() = default;
  // Present devices exposing the interface class (GUID text in braces); nullopt
  // when the list cannot be opened.
  virtual std::optional<std::vector<DeviceListMember>> PresentInterfaces(std::string_view classGuid) = 0;
  // Present devices of an enumerator ("PCI", "USB", "SCSI", ...).
  virtual std::optional<std::vector<DeviceListMember>> PresentDevices(std::string_view enumerator) = 0;
  virtual std::optional<std::string> InstanceId(DevNode node) = 0;
  virtual std::optional<std::string> Property(DevNode node, DeviceProperty property) = 0;
  virtual std::optional<std::vector<std::string>> HardwareIdList(DevNode node) = 0;
  // The bus address property.
  virtual std::optional<std::uint32_t> Address(DevNode node) = 0;
  virtual std::optional<DevNode> Parent(DevNode node) = 0;
};

}  // namespace vk::platform
