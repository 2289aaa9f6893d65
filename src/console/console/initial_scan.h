#pragma once
// The initial scan's station work: find the targets, bring the slot control
// up, refresh it or tear it down, lay the rows out and fill them.
#include <string>

#include "console/device_list.h"
#include "station/slot_control.h"
#include "station/target_scan.h"

namespace vk::console {

struct ScanOutcome {
  int targets = 0;
  bool usbMode = false;
  std::string layoutNote;  // why no rows were laid out, for the status line; usually empty
};

// `refresh` is set when an operator action asked for the scan: the rows'
// gauges and status texts are then cleared. `usbMode`, the flag the list
// reads, is set as soon as the scan knows it, before the rows are filled.
ScanOutcome RunInitialScan(station::TargetScan& scan, station::SlotControl& slots, DeviceList& list,
                           const station::ScanSettings& settings, bool refresh, bool* usbMode = nullptr);

}  // namespace vk::console
