#include "console/initial_scan.h"

namespace vk::console {

ScanOutcome RunInitialScan(station::TargetScan& scan, station::SlotControl& slots, DeviceList& list,
                           const station::ScanSettings& settings, bool refresh) {
  ScanOutcome outcome;
  outcome.targets = scan.ScanTargets(settings);
  if (scan.UsbMode()) {
    slots.TearDown();
  } else if (slots.IsReady()) {
    slots.Refresh();
  } else {
    slots.BringUp();
  }
  list.MapRowsToTargets(outcome.targets);
  outcome.layoutNote = list.LayoutNote();
  list.UpdateDeviceInfo(refresh ? RunResults::kClear : RunResults::kKeep);
  return outcome;
}

}  // namespace vk::console
