#include "station/target_scan.h"

#include <array>

#include "platform/nvme_command_set.h"

namespace vk::station {

namespace {
constexpr std::uint32_t kRdtTimeoutFactor = 3;
}

int TargetScan::ScanTargets(const ScanSettings& settings) {
  inventory_.Reset();
  int found = 0;
  if (settings.usbBridgeSupported) {
    inventory_.Scan(device::kProbeUsbBridge, settings.defaultCmdTimeOut);
    found = inventory_.Count();
  }
  usbMode_ = found > 0;
  if (!usbMode_) {
    inventory_.Scan(device::kProbePcie, settings.defaultCmdTimeOut);
    found = inventory_.Count();
  }
  if (found > controller::DiskDevices::kSlots && showMessage_) showMessage_("Error", kTooManyTargets);

  devices_.ResetFromTemplate();
  int taken = 0;
  for (int i = 0; i < found && taken < controller::DiskDevices::kSlots; ++i) {
    device::DeviceHandle& handle = inventory_.Handle(i);
    handle.SetTimeout(settings.defaultCmdTimeOut);
    if (handle.GetKindFlags() & device::KIND_USB_TUNNEL) {
      handle.Open(false);
    } else {
      handle.OpenPortHandle();
    }
    controller::DiskDevice& disk = devices_.slots[static_cast<std::size_t>(taken)];
    if (disk.Attach(handle)) {
      std::array<std::uint8_t, controller::kFlashIdPageSize> page{};
      if (disk.ReadFlashId(page, controller::kFlashIdPageSize, 0) == controller::kSuccess &&
          page[controller::kFlashIdRunMode] == controller::kRunModeRdt) {
        handle.SetTimeout(kRdtTimeoutFactor * settings.defaultCmdTimeOut);
      }
      std::array<std::uint8_t, platform::nvme::kIdentifySize> identify{};
      disk.Identify(identify, 1, false);
      disk.Identify(identify, 0, true);
      // The system drive is probed but never counted: its slot goes to the next handle.
      const std::string name = handle.GetShortName();
      if (name != "C:" && name != "c:") ++taken;
    }
    handle.Close();
  }
  return taken;
}

}  // namespace vk::station
