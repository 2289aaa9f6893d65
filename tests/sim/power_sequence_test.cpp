// The system's view of the PCIe drives through whole sequences of the
// device-configuration tool: a drive without slot power or link is lost at
// once and found again only by a rescan or by a restart of its switch.
#include <gtest/gtest.h>

#include <string>

#include "tool_station.h"

namespace vk::sim {
namespace {

using test::kRemove;
using test::ToolStation;

TEST(Rescan, FindsTheDrivesThatHavePowerAndLink) {
  ToolStation s("pcie-8748-vb516");
  ASSERT_EQ(s.Controllers(), 8);
  ASSERT_EQ(s.Disks(), 8);

  s.SlotPower(false);
  EXPECT_EQ(s.Controllers(), 0) << "lost at once";
  EXPECT_EQ(s.Disks(), 0);
  ASSERT_TRUE(s.Tool("rescan -sync"));
  EXPECT_EQ(s.Controllers(), 0) << "nothing to find without power";

  s.SlotPower(true);
  EXPECT_EQ(s.Answering(), 8) << "the switch sees them";
  EXPECT_EQ(s.Controllers(), 0) << "the system has not looked yet";
  EXPECT_FALSE(s.DiskOpens(1));

  ASSERT_TRUE(s.client.Links(false));
  ASSERT_TRUE(s.Tool("rescan -sync"));
  EXPECT_EQ(s.Controllers(), 0) << "powered, but the links are down";

  ASSERT_TRUE(s.client.Links(true));
  ASSERT_TRUE(s.Tool("rescan -sync"));
  EXPECT_TRUE(s.LastRunSucceeded());
  EXPECT_EQ(s.Controllers(), 8);
  EXPECT_EQ(s.Disks(), 8);
  for (int disk = 1; disk <= 8; ++disk) EXPECT_TRUE(s.DiskOpens(disk)) << disk;
}

// The station's power-off, then its power-on, as the tool and the slot
// driver see them.
TEST(PowerSequence, OffThenOnEndsWithTheDrivesFound) {
  for (bool removeFails : {false, true}) {
    SCOPED_TRACE(removeFails ? "removal fails" : "removal works");
    Scenario scenario = test::MustLoad("pcie-8748-vb516");
    scenario.tool.removeFails = removeFails;
    ToolStation s(std::move(scenario));
    ASSERT_TRUE(s.Tool(kRemove));
    EXPECT_EQ(s.Controllers(), removeFails ? 8 : 0);
    ASSERT_TRUE(s.client.Links(false));
    s.SlotPower(false);
    if (removeFails) {
      ASSERT_TRUE(s.Tool("rescan -sync"));
    }
    ASSERT_TRUE(s.Tool("chgproperty \"10B58748\""));
    EXPECT_EQ(s.Controllers(), 0);
    EXPECT_EQ(s.Disks(), 0);

    s.SlotPower(true);
    ASSERT_TRUE(s.client.Links(true));
    ASSERT_TRUE(s.Tool("rescan -sync"));
    EXPECT_EQ(s.Controllers(), 8);
    ASSERT_TRUE(s.Tool("chgproperty \"10B58748\""));
    EXPECT_EQ(s.Controllers(), 8);
    EXPECT_EQ(s.Disks(), 8);
    for (int disk = 1; disk <= 8; ++disk) EXPECT_TRUE(s.DiskOpens(disk)) << disk;
  }
}

}  // namespace
}  // namespace vk::sim
