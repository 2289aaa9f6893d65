#pragma once
// How the device-setup lists name a disk: instance ID, interface path and the
// registry properties. The device namespace uses the same interface path, so
// opening it reaches the disk.
#include <optional>
#include <string>
#include <vector>

#include "sim/scenario.h"

namespace vk::sim {

inline constexpr char kDiskInterfaceClass[] = "{53F56307-B6BF-11D0-94F2-00A0C91EFB8B}";

struct DiskIdentity {
  std::string instanceId;     // SCSI\DISK&VEN_...&PROD_...\5&...&0&000000, USBSTOR\...\<serial>&0
  std::string interfacePath;  // \\?\<instance id, '\' as '#', lower case>#{disk class}
  std::string friendlyName;
  std::string description;
  std::vector<std::string> hardwareIds;
  std::string location;
  std::string service;
};

// `usbInstance` is the last part of a USB disk's instance ID as the device
// tree names it ("<serial string>&0"); none: "<disk serial>&0". A disk's
// instance_id replaces the whole ID.
DiskIdentity IdentityOf(const DiskConfig& disk, const std::optional<std::string>& usbInstance = std::nullopt);

}  // namespace vk::sim
