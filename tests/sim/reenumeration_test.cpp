// What the device-configuration tool does to the system's view of the PCIe
// drives: a restart of a switch finds its drives again; removing the NVMe
// controllers from their driver empties the two counts the station makes;
// only the exact command lines are understood. The rescan and the whole
// power sequences are in power_sequence_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "platform/errors.h"
#include "platform/scsi_pass_through.h"
#include "sim/dev_cfg_tool.h"
#include "tool_client.h"
#include "tool_station.h"

namespace vk::sim {
namespace {

using test::kRemove;
using test::ToolStation;

// Each case starts a fresh station. Taking the links down and up again leaves no controllers
// listed, which is asserted, before the command runs. Only a chgproperty naming that station's own
// switch, vendor first and in either hex case, finds its drives again. A command that finds
// nothing counts as a failed run.
TEST(ChangeProperty, RestartsTheNamedSwitchOnly) {
  struct Case {
    const char* station;
    const char* command;
    int found;
  } cases[] = {
      {"pcie-8748-vb516", "chgproperty \"10B58748\"", 8},
      {"pcie-8748-vb516", "chgproperty \"10b58748\"", 8},
      {"pcie-8748-vb516", "chgproperty \"10B58618\"", 0},
      {"pcie-8748-vb516", "chgproperty \"874810B5\"", 0},  // device before vendor
      {"pcie-8618", "chgproperty \"10B58618\"", 12},
      {"pcie-8618", "chgproperty \"10B58748\"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.station) + " " + c.command);
    ToolStation s(c.station);
    ASSERT_TRUE(s.client.Links(false));
    ASSERT_TRUE(s.client.Links(true));
    ASSERT_EQ(s.Controllers(), 0);
    ASSERT_TRUE(s.Tool(c.command));
    EXPECT_EQ(s.LastRunSucceeded(), c.found > 0);
    EXPECT_EQ(s.Controllers(), c.found);
    EXPECT_EQ(s.Disks(), c.found);
  }
}

// Removal empties both counts, yet the drives still answer on the bus: Answering equals the
// switch's kQuery word, or 0 if that query gives nothing. A synchronous rescan then brings back
// exactly the counts read before the removal. A station without a switch is covered as well.
TEST(RemoveNvmExpress, EmptiesBothCountsUntilTheNextEnumeration) {
  for (const char* name : {"pcie-8748-vb516", "pcie-nvme"}) {
    SCOPED_TRACE(name);
    ToolStation s(name);
    const int controllers = s.Controllers();
    const int disks = s.Disks();
    ASSERT_GT(controllers, 0);
    ASSERT_TRUE(s.Tool(kRemove));
    EXPECT_TRUE(s.LastRunSucceeded());
    EXPECT_EQ(s.Controllers(), 0);
    EXPECT_EQ(s.Disks(), 0);
    EXPECT_FALSE(s.DiskOpens(1));
    EXPECT_EQ(s.Answering(), static_cast<int>(s.client.Word(slot_driver::kQuery).value_or(0))) << "still on the bus";
    ASSERT_TRUE(s.Tool("rescan -sync"));
    EXPECT_EQ(s.Controllers(), controllers);
    EXPECT_EQ(s.Disks(), disks);
  }
}

// With removeFails set, the tool still runs but reports failure, and all 8 controllers and 8 disks
// stay listed.
TEST(RemoveNvmExpress, AFailingRemovalLeavesTheControllers) {
  Scenario scenario = test::MustLoad("pcie-8748-vb516");
  scenario.tool.removeFails = true;
  ToolStation s(std::move(scenario));
  ASSERT_TRUE(s.Tool(kRemove));
  EXPECT_FALSE(s.LastRunSucceeded());
  EXPECT_EQ(s.Controllers(), 8);
  EXPECT_EQ(s.Disks(), 8);
}

// In a chgproperty identity the first four hex digits go into the low 16 bits and the last four
// into the high 16 bits, so "10B58748" becomes 0x874810B5. Any other form leaves Unknown with
// identity 0: a missing -sync, a trailing space, missing quotes, a shortened name, seven or nine
// digits, a non-hex digit, a sign, or an empty line.
TEST(ToolCommandLines, OnlyTheExactFormsAreUnderstood) {
  using K = ToolCommand::Kind;
  struct Case {
    const char* line;
    K kind;
    std::uint32_t identity;
  } cases[] = {
      {"rescan -sync", K::Rescan, 0},
      {"remove \"NVM Express\"", K::Remove, 0},
      {"chgproperty \"10B58748\"", K::ChangeProperty, 0x874810B5},
      {"chgproperty \"10b5861a\"", K::ChangeProperty, 0x861A10B5},
      {"rescan", K::Unknown, 0},
      {"rescan -sync ", K::Unknown, 0},
      {"remove NVM Express", K::Unknown, 0},
      {"remove \"NVM\"", K::Unknown, 0},
      {"chgproperty 10B58748", K::Unknown, 0},
      {"chgproperty \"10B5874\"", K::Unknown, 0},
      {"chgproperty \"10B587480\"", K::Unknown, 0},
      {"chgproperty \"10B5874G\"", K::Unknown, 0},
      {"chgproperty \"+0B58748\"", K::Unknown, 0},
      {"", K::Unknown, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ToolCommand command = ParseToolCommand(c.line);
    EXPECT_EQ(command.kind, c.kind);
    EXPECT_EQ(command.identity, c.identity);
  }
}

TEST(ToolCommandLines, AnUnknownOneChangesNothing) {
  ToolStation s("pcie-8748-vb516");
  // Tool returns true even for a line it does not understand; the failure only shows in
  // LastRunSucceeded.
  ASSERT_TRUE(s.Tool("remove \"NVM\""));
  EXPECT_FALSE(s.LastRunSucceeded());
  EXPECT_EQ(s.Controllers(), 8) << "nothing removed";
  ASSERT_TRUE(s.Tool(kRemove));
  // A rescan without -sync is not understood, so the controllers removed just before stay gone.
  ASSERT_TRUE(s.Tool("rescan"));
  EXPECT_EQ(s.Controllers(), 0) << "nothing found";
}

}  // namespace
}  // namespace vk::sim
