// What the window says after the initial scan of a PCIe tester whose switch
// has no known slot order: no rows, and the reason in the status line.
#include <gtest/gtest.h>

#include "../station/station_builder.h"
#include "run_control_fixture.h"

namespace vk::console::testing {
namespace {

TEST_F(RunControlTest, UnknownTesterSwitchLeavesTheRowsEmptyAndSaysWhy) {
  sim::Scenario station = vk::testing::BuiltinStation("pcie-8732");
  ASSERT_EQ(station.pcie.switches.size(), 1u);
  station.pcie.switches[0].identity = 0x874710B5;
  Start(std::move(station), "");
  EXPECT_EQ(Form().LB_Status1.caption, "No rows: switch 874710B5 with 0 slots per board has no slot order");
  for (int row = 0; row < kRows; ++row) EXPECT_EQ(List().Info(row).disk, nullptr) << row;
}

TEST_F(RunControlTest, KnownLayoutsLeaveTheStatusLineEmpty) {
  for (const char* name : {"pcie-8732", "pcie-8748-vb517"}) {
    SCOPED_TRACE(name);
    Start(vk::testing::BuiltinStation(name), "");
    EXPECT_EQ(Form().LB_Status1.caption, "");
    EXPECT_NE(List().Info(0).disk, nullptr);
    station_.reset();
  }
}

}  // namespace
}  // namespace vk::console::testing
