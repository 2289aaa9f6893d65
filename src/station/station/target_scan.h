#pragma once
// The target scan: runs the inventory in a USB-bridge pass or a PCIe pass,
// keeps at most 16 targets, attaches each to its controller slot, and leaves
// out the system drive.
#include <cstdint>
#include <functional>
#include <string_view>

#include "controller/disk_device.h"
#include "station/device_inventory.h"

namespace vk::station {

struct ScanSettings {
  bool usbBridgeSupported = true;
  std::uint32_t defaultCmdTimeOut = 5;
};

// Shows an operator-facing message (caption, text).
using ShowMessage = std::function<void(std::string_view caption, std::string_view text)>;

inline constexpr char kTooManyTargets[] = "too many target device found!!";

class TargetScan {
 public:
  TargetScan(DeviceInventory& inventory, controller::DiskDevices& devices, ShowMessage showMessage)
      : inventory_(inventory), devices_(devices), showMessage_(std::move(showMessage)) {}

  // Returns the number of targets attached (0..16).
  int ScanTargets(const ScanSettings& settings);
  // True when the last scan found its drives behind USB bridges.
  bool UsbMode() const { return usbMode_; }

 private:
  DeviceInventory& inventory_;
  controller::DiskDevices& devices_;
  ShowMessage showMessage_;
  bool usbMode_ = false;
};

}  // namespace vk::station
