// What the initial scan offers: "Start MP" and "Power OFF" follow the
// station's mode and whether drives were found.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "../station/station_builder.h"
#include "run_control_fixture.h"
#include "scan_stations.h"

namespace vk::console::testing {
namespace {

using vk::testing::BuiltinStation;
using vk::testing::NvmeDisk;
using vk::testing::ParseStation;
using vk::testing::Station;

struct ButtonCase {
  const char* name;
  std::function<sim::Scenario()> station;
  std::function<void(sim::Machine&)> beforeStart;  // none: the station as it is
  bool usbMode;
  int attached;
  bool start;
  bool powerOff;
};

void PrintTo(const ButtonCase& c, std::ostream* out) { *out << c.name; }

class InitialScanButtons : public RunControlTest, public ::testing::WithParamInterface<ButtonCase> {};

// The scan sets both buttons whatever they were before it ("Start MP" starts
// disabled, "Power OFF" enabled); a station the test arranges for its first
// scan is looked at after that one only.
TEST_P(InitialScanButtons, FollowTheModeAndWhetherDrivesWereFound) {
  const ButtonCase& c = GetParam();
  if (c.beforeStart) machineSetup_ = [this, &c] { c.beforeStart(Machine()); };
  Start(c.station(), kPlanIni);
  for (const bool before : {false, true}) {
    SCOPED_TRACE(before);
    if (c.beforeStart && before) break;
    if (!c.beforeStart) {
      Form().BTN_Start.enabled = before;
      Form().BTN_PowerOFF.enabled = before;
      ScanDevice();
    }
    EXPECT_EQ(Run().UsbMode(), c.usbMode);
    EXPECT_EQ(Run().AttachedCount(), c.attached);
    EXPECT_EQ(Form().BTN_Start.enabled, c.start);
    EXPECT_EQ(Form().BTN_PowerOFF.enabled, c.powerOff);
    EXPECT_TRUE(Form().PL_BaseForm.enabled);
    EXPECT_EQ(Form().LB_Status1.caption, "");
  }
}

std::vector<std::string> PcieDisks(int count) {
  std::vector<std::string> disks{vk::testing::kSystemDisk};
  for (int n = 1; n <= count; ++n) disks.push_back(NvmeDisk(n, n + 1));
  return disks;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InitialScanButtons,
    ::testing::Values(
        ButtonCase{"UsbFound", [] { return BuiltinStation("usb-bridge"); }, nullptr, true, 16, true, true},
        ButtonCase{"UsbNone", OneUsbBridge, NoDriveAttaches, true, 0, false, false},
        ButtonCase{"PcieFound", [] { return ParseStation(Station(PcieDisks(3))); }, nullptr, false, 3, true, true},
        ButtonCase{"PcieNone", [] { return ParseStation(Station(PcieDisks(0))); }, nullptr, false, 0, false, true}),
    [](const ::testing::TestParamInfo<ButtonCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vk::console::testing
