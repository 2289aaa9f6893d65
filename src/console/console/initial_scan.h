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
  std::string layoutNote;  // why no rows were laid out, for the status line; usually empty
};

// `refresh` is set when an operator action asked for the scan: the rows'
// gauges and status texts are then cleared. The scan's mode is the one the
// list lays the rows out by, so `scan` is the list's own.
ScanOutcome RunInitialScan(station::TargetScan& scan, station::SlotControl& slots, DeviceList& list,
                           const station::ScanSettings& settings, bool refresh);

}  // namespace vk::console
