// Small stations for the scan and power tests of the window.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../station/station_builder.h"
#include "sim/fault.h"
#include "sim/machine.h"

namespace vk::console::testing {

// One bridge of the station's own; armed before the first scan,
// `NoDriveAttaches` makes that scan find it (the probe's own opens go
// through) but fail every open from the attach on.
inline sim::Scenario OneUsbBridge() {
  return vk::testing::ParseStation(vk::testing::Station({vk::testing::kSystemDisk, vk::testing::UsbDisk(1, "tunnel")}));
}
inline constexpr std::uint32_t kProbeOpens = 6;

inline void NoDriveAttaches(sim::Machine& machine) {
  sim::Fault refused;
  refused.request = sim::RequestKind::Open;
  refused.error = 5;
  refused.after = kProbeOpens;
  ASSERT_TRUE(machine.InjectFault(1, refused));
}

}  // namespace vk::console::testing
