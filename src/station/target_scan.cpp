#include "station/target_scan.h"

#include <array>

#include "platform/discard.h"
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
    // A handle that does not open here is tried again by Attach, which then
    // leaves the drive unattached.
    constexpr char kAttachRetries[] = "Attach opens it again";
    if (handle.GetKindFlags() & device::KIND_USB_TUNNEL) {
      platform::Discard(handle.Open(device::LockFailure::kClose), kAttachRetries);
    } else {
      platform::Discard(handle.OpenPortHandle(), kAttachRetries);
    }
    controller::DiskDevice& disk = devices_.slots[static_cast<std::size_t>(taken)];
    if (disk.Attach(handle)) {
      std::array<std::uint8_t, controller::kFlashIdPageSize> page{};
      if (disk.ReadFlashId(page, controller::kFlashIdPageSize, 0).Ok() &&
          page[controller::kFlashIdRunMode] == controller::kRunModeRdt) {
        handle.SetTimeout(kRdtTimeoutFactor * settings.defaultCmdTimeOut);
      }
      std::array<std::uint8_t, platform::nvme::kIdentifySize> identify{};
      // Refreshes the identity areas the device list shows; a drive that does
      // not answer keeps empty ones and the row says so.
      constexpr char kRowShowsIt[] = "an unread identity shows as an empty row";
      platform::Discard(disk.Identify(identify, platform::nvme::Cns::kNamespace, 1), kRowShowsIt);
      platform::Discard(disk.Identify(identify, platform::nvme::Cns::kController), kRowShowsIt);
      // The system drive is probed but never counted: its slot goes to the next handle.
      const std::string name = handle.GetShortName();
      if (name != "C:" && name != "c:") ++taken;
    }
    handle.Close();
  }
  return taken;
}

}  // namespace vk::station
