#pragma once
// What a target scan attached, as the operator reads it or as JSON.
#include <string>
#include <vector>

#include "controller/disk_device.h"

namespace vk::app {

struct ScanReport {
  std::string station;
  bool usbMode = false;
  std::vector<std::string> messages;  // operator messages raised during the scan
  const controller::DiskDevices* devices = nullptr;
  int targets = 0;
};

std::string ScanTable(const ScanReport& report);
std::string ScanJson(const ScanReport& report);

}  // namespace vk::app
