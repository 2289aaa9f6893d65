#pragma once
// What a target scan attached, as the operator reads it or as JSON.
#include <string>
#include <vector>

#include "console/device_list.h"
#include "controller/disk_device.h"

namespace vk::app {

struct ScanReport {
  std::string station;
  bool usbMode = false;
  std::vector<std::string> messages;  // operator messages raised during the scan
  const controller::DiskDevices* devices = nullptr;
  int targets = 0;
  const console::DeviceList* list = nullptr;  // the device list after the scan
  bool testerPicture = false;
};

std::string ScanTable(const ScanReport& report);
std::string ScanJson(const ScanReport& report);
// The device list's visible columns, one line per row.
std::string DeviceListTable(const console::DeviceList& list);

}  // namespace vk::app
